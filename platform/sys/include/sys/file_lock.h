#pragma once
// Locks shared between processes, one kind for all: open-file-description
// byte-range locks (fcntl F_OFD_SETLK). They belong to the open file, so two
// opens in one process exclude each other as two processes do, and the
// kernel drops them when the last descriptor of that open file closes,
// however its process ends: a killed process never leaves a file locked.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>

namespace vek::sys {

// VEK_LOCK_TIMEOUT_MS, in milliseconds, when set (tests shorten the wait);
// otherwise ten seconds. A value beyond what the steady clock can count
// (about 292 years) is cut to that.
std::chrono::milliseconds DefaultLockTimeout();

enum class LockKind { kShared, kExclusive, kNone };

// `timeout` from now; a time-out too large to add ends at the clock's end.
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds timeout);

// Sets `kind` on `length` bytes from `start` (length 0: to the end of the
// file; kNone releases). Without a deadline it tries once: false with errno
// EAGAIN when another open file holds a conflicting lock. With one it asks
// again, with a growing pause, until the deadline: then false with errno
// ETIMEDOUT. Other failures: false with the call's errno.
bool LockBytes(int fd, LockKind kind, off_t start, off_t length,
               std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Whether `path` still names the open file `fd` (a lock file may be removed
// by its last user, or as a leftover, between someone's open and lock).
bool NamesOpenFile(int fd, const std::filesystem::path& path);

class FileLock {
 public:
  // Opens (creating when missing) lock_file and waits at most `timeout` for
  // the exclusive lock on the whole file. Throws std::system_error:
  // errc::timed_out when another holder kept it that long, the open's error
  // otherwise. The lock file has `mode` (whatever the umask), so every user
  // it lets write may lock it.
  FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout, mode_t mode = 0600);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  // Closes the lock's descriptor and, given a path, opens that file instead.
  void SetDescriptor(const char* open_path, mode_t mode = 0);
  // Listed while open: a forked child closes its copy, so the lock stays its
  // taker's only and goes when the taker dies.
  int fd_ = -1;
};

}  // namespace vek::sys
