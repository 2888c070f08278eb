#pragma once
// Gives a named POSIX object (shared memory, semaphore) the lifetime of a
// Windows kernel object: it exists while some process holds it and goes with
// the last holder, also when holders die without cleaning up.
//
// One file per state directory, "holders" in the lock folder, kept open by
// every process that holds objects there (one descriptor per process). Each
// object has two bytes in it, at twice a 62-bit hash of its POSIX name: the
// odd byte is a gate that serialises creating, opening and removing the
// object between processes; the even byte is read-locked by every process
// that holds the object. Open-file locks belong to the open file, so the
// kernel drops a process's marks when it ends, however it ends: whoever finds
// the even byte free (under the gate) knows nobody holds the object any more,
// and an object left behind is stale and made anew. Within a process a count
// per object stands for its holders, and one mutex orders the gate's users.
// A child made by fork() holds nothing of its parent's: it opens the object
// for itself.
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vek::sys::detail {

class ObjectLifetime {
 public:
  ObjectLifetime() = default;
  ~ObjectLifetime();
  ObjectLifetime(const ObjectLifetime&) = delete;
  ObjectLifetime& operator=(const ObjectLifetime&) = delete;

  // Enters the gate of the object `object_name` of the state directory whose
  // lock folder is `lock_dir`. `alone` tells whether no live holder exists,
  // i.e. the object must be made anew. False on error (errno).
  bool Enter(const std::filesystem::path& lock_dir, std::string_view object_name, bool* alone);
  // Inside the gate: registers this holder and leaves the gate.
  bool Hold();
  // Leaves the gate without holding (the object could not be opened or made).
  void Abandon();
  // Drops this holder. When it was the last one, `remove` runs inside the gate,
  // so no one can open the object half-removed.
  void Release(const std::function<void()>& remove);

  // Runs `action` inside the gate (e.g. an atomic check-and-post).
  bool WithGate(const std::function<void()>& action);

 private:
  bool OpenGate();
  void CloseGate();

  std::string dir_;
  off_t slot_ = 0;  // the object's pair of bytes
  int fd_ = -1;     // the process's holders file while in the gate
  std::unique_lock<std::mutex> inside_;
  bool held_ = false;
  pid_t owner_ = 0;  // a forked child's copy of a holder is no holder
};

// The process's holders file of a lock folder, opened on first use; then,
// once per folder, what dead processes left is removed. -1 on failure (errno).
int HoldersFile(const std::filesystem::path& lock_dir);

// Removes what dead processes left: objects of this state directory that no
// live process holds, and lock files in `lock_dir` that nobody holds or uses.
void RemoveLeftovers(const std::filesystem::path& lock_dir);

}  // namespace vek::sys::detail
