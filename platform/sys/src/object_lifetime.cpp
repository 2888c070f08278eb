#include "object_lifetime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace vek::sys::detail {
namespace {

constexpr off_t kGateByte = 0;
constexpr off_t kHolderByte = 1;

// The gate is held for a few system calls only; a holder stopped inside it
// must not block everyone else for ever.
constexpr auto kGateTimeout = std::chrono::seconds(10);

// Sets (or with F_UNLCK clears) an OFD lock on `length` bytes from `byte`
// (length 0: to the end of the file). `wait` retries a conflicting lock until
// kGateTimeout (then errno ETIMEDOUT); otherwise a conflict gives false with
// errno EAGAIN.
bool SetLock(int fd, short type, off_t byte, bool wait, off_t length = 1) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = length;
  const auto deadline = std::chrono::steady_clock::now() + kGateTimeout;
  auto pause = std::chrono::microseconds(20);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (!wait || (errno != EAGAIN && errno != EACCES)) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = ETIMEDOUT;
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(1000));
  }
}

// Bounds the retries when the lock file keeps being replaced under us.
constexpr int kMaxOpenAttempts = 1000;

bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat open_file {}, named_file {};
  if (fstat(fd, &open_file) != 0 || stat(path.c_str(), &named_file) != 0) return false;
  return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

}  // namespace

ObjectLifetime::~ObjectLifetime() { Abandon(); }

void ObjectLifetime::CloseLockFile() {
  // A child made by fork() shares our open file description, so closing
  // alone would leave our locks in force while the child lives: drop them
  // explicitly. A child's copy must not drop its parent's locks.
  if (getpid() == owner_) SetLock(fd_, F_UNLCK, 0, false, 0);
  close(fd_);
  fd_ = -1;
}

bool ObjectLifetime::Enter(const std::filesystem::path& lock_file, bool* alone) {
  path_ = lock_file;
  owner_ = getpid();
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxOpenAttempts) {
      errno = EAGAIN;
      return false;
    }
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return false;
    if (!SetLock(fd_, F_WRLCK, kGateByte, true)) {
      int saved = errno;
      CloseLockFile();
      errno = saved;
      return false;
    }
    // The last holder of the previous generation may have removed the file
    // between our open and our lock: then we locked an orphan and start over.
    if (SameFile(fd_, path_)) break;
    CloseLockFile();
  }
  if (SetLock(fd_, F_WRLCK, kHolderByte, false)) {
    *alone = true;
  } else if (errno == EAGAIN || errno == EACCES) {
    *alone = false;
  } else {
    int saved = errno;
    Abandon();
    errno = saved;
    return false;
  }
  return true;
}

bool ObjectLifetime::Hold() {
  // Converting our own write lock to a read lock is atomic; with other
  // holders present we only add a compatible read lock.
  bool held = SetLock(fd_, F_RDLCK, kHolderByte, false);
  int saved = errno;
  SetLock(fd_, F_UNLCK, kGateByte, false);
  if (!held) {
    CloseLockFile();
    errno = saved;
  }
  return held;
}

void ObjectLifetime::Abandon() {
  if (fd_ >= 0) CloseLockFile();
}

void ObjectLifetime::Release(const std::function<void()>& remove) {
  if (fd_ < 0) return;
  if (getpid() == owner_ && SetLock(fd_, F_WRLCK, kGateByte, true) &&
      SetLock(fd_, F_WRLCK, kHolderByte, false)) {
    remove();
    unlink(path_.c_str());
  }
  CloseLockFile();
}

bool ObjectLifetime::WithGate(const std::function<void()>& action) {
  if (fd_ < 0 || !SetLock(fd_, F_WRLCK, kGateByte, true)) return false;
  action();
  SetLock(fd_, F_UNLCK, kGateByte, false);
  return true;
}

}  // namespace vek::sys::detail
