#pragma once
// Gives a named POSIX object (shared memory, semaphore) the lifetime of a
// Windows kernel object: it exists while some process holds it and goes with
// the last holder, also when holders die without cleaning up.
//
// One lock file per object: its first line names the object, each further
// line is the presence (presence.h) of one holder, a process as often as it
// holds the object. The file's lock is a gate, held for a few system calls
// only, that serialises creating, opening and removing the object between
// processes; no descriptor stays open between calls. Whoever finds no live
// holder (under the gate) knows the object is stale and makes it anew. A
// child made by fork() holds nothing of its parent's: it opens the object for
// itself.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vek::sys::detail {

class ObjectLifetime {
 public:
  ObjectLifetime() = default;
  ~ObjectLifetime();
  ObjectLifetime(const ObjectLifetime&) = delete;
  ObjectLifetime& operator=(const ObjectLifetime&) = delete;

  // Opens (creating) the lock file of the object `kind` ("m" or "s") named
  // `object_name` and enters the gate. `alone` tells whether no live holder
  // exists, i.e. the object must be made anew. False on error (errno).
  bool Enter(const std::filesystem::path& lock_file, std::string_view kind, std::string_view object_name,
             bool* alone);
  // Inside the gate: registers this holder and leaves the gate. On failure
  // the gate is left as Abandon leaves it.
  bool Hold();
  // Leaves the gate without holding (the object could not be opened or
  // made); a lock file that no live holder lists goes.
  void Abandon();
  // Drops this holder. When it was the last one, `remove` runs inside the gate
  // before the lock file goes, so no one can open the object half-removed.
  void Release(const std::function<void()>& remove);

  // Runs `action` inside the gate (e.g. an atomic check-and-post).
  bool WithGate(const std::function<void()>& action);

  // The first line of an object's lock file, and its parts.
  static std::string Identity(std::string_view kind, std::string_view object_name);
  static bool ParseIdentity(std::string_view line, std::string* kind, std::string* object_name);

 private:
  // Opens the lock file (creating it when `create`) and enters the gate.
  bool OpenGate(bool create);
  void CloseGate();

  std::filesystem::path path_;
  std::string identity_;
  std::string presence_;
  std::vector<std::string> holders_;  // live holders, read inside the gate
  bool appendable_ = false;           // the file lists exactly those
  int fd_ = -1;
  off_t size_ = 0;  // of the lock file, when the gate was entered
  bool held_ = false;
  pid_t owner_ = 0;  // a forked child's copy of a holder is no holder
};

// The holders listed in an open lock file of `size` bytes (identity line
// first, then one presence per line); false when it cannot be read or is
// larger than any list this code writes.
bool ReadHolders(int fd, off_t size, std::string* identity, std::vector<std::string>* holders);
// Replaces the file's content (`old_size` bytes) by the identity and the holders.
bool WriteHolders(int fd, const std::string& identity, const std::vector<std::string>& holders, off_t old_size);

}  // namespace vek::sys::detail
