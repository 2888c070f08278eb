#pragma once
// An exclusive lock shared between processes: flock on a lock file. The
// kernel drops it when its holder ends, however it ends, so a killed process
// never leaves a file locked.
#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace vek::sys {

// VEK_LOCK_TIMEOUT_MS, in milliseconds, when set (tests shorten the wait);
// otherwise ten seconds.
std::chrono::milliseconds DefaultLockTimeout();

class FileLock {
 public:
  // Opens (creating when missing) lock_file and waits at most `timeout` for
  // the lock. Throws std::system_error: errc::timed_out when another holder
  // kept it that long, the open's error otherwise. The lock file is opened
  // read-only and has `mode` (whatever the umask), so every user who may read
  // it may lock it.
  FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout, mode_t mode = 0600);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace vek::sys
