#include "sys/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace vek::sys {

std::chrono::milliseconds DefaultLockTimeout() {
  constexpr std::chrono::milliseconds kDefault{10000};
  const char* text = std::getenv("VEK_LOCK_TIMEOUT_MS");
  if (!text || !*text) return kDefault;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0) return kDefault;
  return std::chrono::milliseconds(value);
}

FileLock::FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout, mode_t mode) {
  fd_ = ::open(lock_file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + lock_file.string());
  // Its owner gives it the mode asked for, which the umask or an earlier
  // version may have narrowed.
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) ::fchmod(fd_, mode);
  // flock has no time-out of its own: ask again with a growing pause, so a
  // short hold costs little and a long one little processor time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::chrono::microseconds pause{200};
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK) {
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "lock " + lock_file.string());
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::close(fd_);
      throw std::system_error(std::make_error_code(std::errc::timed_out), "lock " + lock_file.string());
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds{20000});
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace vek::sys
