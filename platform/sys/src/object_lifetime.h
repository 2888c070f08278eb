#pragma once
// Gives a named POSIX object (shared memory, semaphore) the lifetime of a
// Windows kernel object: it exists while some process holds it and goes with
// the last holder, also when holders die without cleaning up.
//
// A process that holds an object marks the object's own file (under
// /dev/shm) with a read lock of an open file that only a small mapping of its
// own keeps open: the kernel drops the mark when that mapping goes, however
// the process ends, and a forked child never gets the mapping. Whoever finds
// no mark on the file knows nobody holds the object any more: it is stale
// and made anew. Each object's marks are those of its own holders, so
// opening one costs the same whatever other objects other processes hold.
// Within a process a count per object stands for its holders, and one mutex
// orders the gate's users.
//
// Creating, opening and removing an object are serialised between processes
// by a gate: a byte, chosen by a hash of the name, of the file "gates" in the
// folder "holders.d" of the lock folder, locked only for those few calls.
//
// Each process that holds objects keeps a record there, a file it keeps
// locked, listing every name it may have made. The first time a process uses
// the folder it looks at the records (one per process, not per object):
// those nobody keeps locked belong to dead processes, and of the names they
// list, those no live process holds are removed; then the record goes.
// Nothing else under /dev/shm is looked at.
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

  // Enters the gate of the object whose file under /dev/shm `file_name` names
  // (as shm_open takes it), in the state directory whose lock folder is
  // `lock_dir`. `alone` tells whether no live holder exists, i.e. the object
  // must be made anew; what a dead one left is removed then. With `made_file`
  // the file is made here, empty, when alone (its descriptor). False on
  // error (errno).
  bool Enter(const std::filesystem::path& lock_dir, std::string_view file_name, bool* alone,
             int* made_file = nullptr);
  // Inside the gate, with the object there (`made`: by this caller, after
  // Enter): registers this holder and leaves the gate. False on error
  // (errno), still inside the gate.
  bool Hold(bool made);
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
  std::string file_;
  off_t gate_ = 0;  // the object's byte of the gates file
  int fd_ = -1;     // the process's gates file while in the gate
  int live_ = -1;   // an open file of the object live holders hold, from Enter
  std::unique_lock<std::mutex> inside_;
  bool held_ = false;
  pid_t owner_ = 0;  // a forked child's copy of a holder is no holder
};

// The lock folder and object-name token of the current state directory.
struct StateNamespace {
  std::filesystem::path lock_dir;
  std::string token;
};
// Asking the state directory for them costs several file-system calls per
// object, so they are remembered for as long as the variables that choose
// the directory keep their values.
const StateNamespace& CurrentNamespace();

// Joins the lock folder: opens the process's gates file there and, the first
// time, removes what dead processes left. False on failure (errno).
bool JoinLockFolder(const std::filesystem::path& lock_dir);

}  // namespace vek::sys::detail
