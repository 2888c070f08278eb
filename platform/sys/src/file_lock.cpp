#include "sys/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "sys/fork_guard.h"

namespace vek::sys {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds DefaultLockTimeout() {
  constexpr std::chrono::milliseconds kDefault{10000};
  const char* text = std::getenv("VEK_LOCK_TIMEOUT_MS");
  if (!text || !*text) return kDefault;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value < 0) return kDefault;
  // A wait longer than the clock can count is the longest it can.
  constexpr auto kLongestWait = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration::max());
  if (errno == ERANGE) return kLongestWait;
  return std::min(std::chrono::milliseconds(value), kLongestWait);
}

Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
  const Clock::time_point now = Clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  return timeout >= room ? Clock::time_point::max() : now + timeout;
}

bool LockBytes(int fd, LockKind kind, off_t start, off_t length, std::optional<Clock::time_point> deadline) {
  struct flock lock {};
  lock.l_type = kind == LockKind::kShared ? F_RDLCK : kind == LockKind::kExclusive ? F_WRLCK : F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  // Nothing to wait on for a lock of another process: ask again with a
  // growing pause, so a short hold costs little and a long one little
  // processor time.
  std::chrono::microseconds pause{20};
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EACCES) return false;
    errno = EAGAIN;
    if (!deadline) return false;
    const Clock::time_point now = Clock::now();
    if (now >= *deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds{20000});
  }
}

bool NamesOpenFile(int fd, const std::filesystem::path& path) {
  struct stat open_file {}, named_file {};
  if (fstat(fd, &open_file) != 0 || stat(path.c_str(), &named_file) != 0) return false;
  return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

// The descriptors of the process's locks change only under this mutex, so a
// fork sees each whole, and the child closes its copies: a lock belongs to
// the process that took it.
namespace {

std::mutex& ListMutex() {
  static auto* mutex = new std::mutex;  // never destroyed: fork may run at exit
  return *mutex;
}

std::set<int*>& OpenLocks() {
  static auto* locks = new std::set<int*>;
  return *locks;
}

void BeforeFork() { ListMutex().lock(); }
void InParent() { ListMutex().unlock(); }
void InChild() {
  for (int* fd : OpenLocks()) {
    ::close(*fd);
    *fd = -1;
  }
  RenewLock(ListMutex());
}

const ForkGuard g_fork_guard{ForkLock::kFileLocks, &BeforeFork, &InParent, &InChild};

}  // namespace

void FileLock::SetDescriptor(const char* open_path, mode_t mode) {
  std::lock_guard<std::mutex> guard(ListMutex());
  if (fd_ >= 0) ::close(fd_);
  fd_ = open_path ? ::open(open_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode) : -1;
  const int saved = errno;
  if (fd_ >= 0)
    OpenLocks().insert(&fd_);
  else
    OpenLocks().erase(&fd_);
  errno = saved;
}

FileLock::FileLock(const std::filesystem::path& lock_file, std::chrono::milliseconds timeout, mode_t mode) {
  const Clock::time_point deadline = DeadlineAfter(timeout);
  for (;;) {
    SetDescriptor(lock_file.c_str(), mode);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + lock_file.string());
    // Its owner gives it the mode asked for, which the umask or an earlier
    // version may have narrowed.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode) ::fchmod(fd_, mode);
    if (!LockBytes(fd_, LockKind::kExclusive, 0, 0, deadline)) {
      const int error = errno;
      SetDescriptor(nullptr);
      if (error == ETIMEDOUT)
        throw std::system_error(std::make_error_code(std::errc::timed_out), "lock " + lock_file.string());
      throw std::system_error(error, std::generic_category(), "lock " + lock_file.string());
    }
    // Removed as unused between our open and our lock: lock the new one.
    if (NamesOpenFile(fd_, lock_file)) return;
    SetDescriptor(nullptr);
    if (Clock::now() >= deadline)
      throw std::system_error(std::make_error_code(std::errc::timed_out), "lock " + lock_file.string());
  }
}

FileLock::~FileLock() {
  SetDescriptor(nullptr);  // closing the last descriptor releases the lock
}

}  // namespace vek::sys
