#pragma once
// The exclusive lock of one resource, shared by every session of every process
// on the same state directory: a lock (sys/file_lock.h) on a file per
// resource in sys::LockDir(), which goes with the last session that uses it.
// A word mapped from that file tells other sessions cheaply that the lock is
// held, so their reads and writes are refused without a system call; a word
// left set by a process that died is noticed and cleared.
//
// The lock belongs to the process that took it: a child made by fork() keeps
// no descriptor or mapping of its parent's open lock file (either would keep
// the parent's lock alive after the parent died); its copies of the sessions
// open the file for themselves and hold no lock.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "deadline.h"

namespace vek::visa {

class ResourceLock {
 public:
  // `key` names the resource (lower-case canonical target name). Throws
  // VisaError(E_VISA_SYSTEM_ERROR) when the lock file cannot be made.
  explicit ResourceLock(std::string_view key);
  ~ResourceLock();
  ResourceLock(const ResourceLock&) = delete;
  ResourceLock& operator=(const ResourceLock&) = delete;

  // Takes the lock (nested calls count), polling until the deadline; throws
  // VisaError(timeout_code) when another session keeps it.
  void Lock(const Deadline& deadline, HRESULT timeout_code);
  // Throws VisaError(E_VISA_SESN_NLOCKED) when this session holds no lock.
  void Unlock();
  void ReleaseAll();
  bool Held() const { return depth_ > 0; }

  // Throws VisaError(E_VISA_RSRC_LOCKED) when another session holds the lock.
  // Every read and write asks: a free lock costs one load.
  void CheckAccess() {
    if (depth_ > 0 || std::atomic_ref<std::uint32_t>(*word_).load(std::memory_order_acquire) == 0) return;
    CheckMarkedHolder();
  }

  // The lock file's name for a key (only safe characters, bounded length).
  static std::string FileNameFor(std::string_view key);

 private:
  friend struct ResourceLockFork;
  bool TryLock();
  void OpenFileOnce();
  void TakeOwnCopyInChild();
  void CheckMarkedHolder();
  void ReleaseFile();
  void Close();

  std::string path_;
  int fd_ = -1;
  std::uint32_t* word_ = nullptr;
  int depth_ = 0;
};

// The fork handler's way in (it keeps no state of its own).
struct ResourceLockFork {
  static void TakeOwnCopyInChild(ResourceLock& lock);
};

}  // namespace vek::visa
