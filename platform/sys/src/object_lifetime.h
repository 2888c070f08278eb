#pragma once
// Gives a named POSIX object (shared memory, semaphore) the lifetime of a
// Windows kernel object: it exists while some process holds it and goes with
// the last holder, also when holders die without cleaning up.
//
// One lock file per object carries two open-file-description locks: byte 0 is
// a gate that serialises creating, opening and removing the object between
// processes; byte 1 is read-locked by every live holder. Whoever finds byte 1
// free (under the gate) knows nobody holds the object any more: an object left
// behind by a crashed holder is stale and is made anew. OFD locks belong to the
// open file, so two holders in one process count separately, and the kernel
// drops them when a holder dies. A child made by fork() shares the parent's
// open files but holds nothing by that: it opens the object for itself.
#include <filesystem>
#include <functional>

#include <sys/types.h>

namespace vek::sys::detail {

class ObjectLifetime {
 public:
  ObjectLifetime() = default;
  ~ObjectLifetime();
  ObjectLifetime(const ObjectLifetime&) = delete;
  ObjectLifetime& operator=(const ObjectLifetime&) = delete;

  // Opens (creating) the lock file and enters the gate. `alone` tells whether
  // no live holder exists, i.e. the object must be made anew. False on error.
  bool Enter(const std::filesystem::path& lock_file, bool* alone);
  // Inside the gate: registers this holder and leaves the gate.
  bool Hold();
  // Leaves the gate without holding (the object could not be opened).
  void Abandon();
  // Drops this holder. When it was the last one, `remove` runs inside the gate
  // before the lock file goes, so no one can open the object half-removed.
  void Release(const std::function<void()>& remove);

  // Runs `action` inside the gate (e.g. an atomic check-and-post).
  bool WithGate(const std::function<void()>& action);

 private:
  void CloseLockFile();

  std::filesystem::path path_;
  int fd_ = -1;
  pid_t owner_ = 0;  // a forked child's copy of a holder is no holder
};

}  // namespace vek::sys::detail
