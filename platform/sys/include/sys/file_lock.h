#pragma once
// An exclusive lock shared between processes: flock on a lock file. The
// kernel drops it when its holder ends, however it ends, so a killed process
// never leaves a file locked.
#include <chrono>
#include <filesystem>

namespace vek::sys {

// VEK_LOCK_TIMEOUT_MS, in milliseconds, when set (tests shorten the wait);
// otherwise ten seconds. A value beyond what the steady clock can count
// (about 292 years) is cut to that.
std::chrono::milliseconds DefaultLockTimeout();

// `timeout` after `now`, or the clock's last moment when that lies beyond it.
std::chrono::steady_clock::time_point LockDeadline(std::chrono::steady_clock::time_point now,
                                                   std::chrono::milliseconds timeout);

class FileLock {
 public:
  // Opens (creating when missing) lock_file and waits at most `timeout` for
  // the lock. Throws std::system_error: errc::timed_out when another holder
  // kept it that long, the open's error otherwise.
  FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace vek::sys
