#include "resource_lock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>

#include "sys/file_lock.h"
#include "sys/fork_guard.h"
#include "sys/leftovers.h"
#include "sys/state.h"
#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

constexpr std::size_t kWordFileSize = sizeof(std::uint32_t);

std::atomic_ref<std::uint32_t> Word(std::uint32_t* p) { return std::atomic_ref<std::uint32_t>(*p); }

// Byte 0 is the resource's exclusive lock; byte 1 is read-locked by every
// session that has the file open, so the last one can tell and remove it.
constexpr off_t kLockByte = 0;
constexpr off_t kInUseByte = 1;
// How long an open waits for a closing session that is removing the file.
constexpr std::chrono::milliseconds kOpenPatience{10000};
constexpr int kMaxOpenAttempts = 1000;

bool LockByte(int fd, sys::LockKind kind, off_t byte) { return sys::LockBytes(fd, kind, byte, 1); }

}  // namespace

// Every lock of the process. Its descriptor and mapping change only under
// the list's mutex, so a fork sees each lock whole and the child can swap its
// copies of them for its own (fd_ -1: no file yet, or none). Each copy of this
// code linked into a process keeps its own list, registered with fork apart.
namespace {

std::mutex& ListMutex() {
  static auto* mutex = new std::mutex;  // never destroyed: fork may run at exit
  return *mutex;
}

std::set<ResourceLock*>& Locks() {
  static auto* locks = new std::set<ResourceLock*>;
  return *locks;
}

void BeforeFork() { ListMutex().lock(); }
void InParent() { ListMutex().unlock(); }
void InChild() {
  for (ResourceLock* lock : Locks()) ResourceLockFork::TakeOwnCopyInChild(*lock);
  sys::RenewLock(ListMutex());
}

const sys::ForkGuard g_fork_guard{sys::ForkLock::kVisaResourceLocks, &BeforeFork, &InParent, &InChild};

}  // namespace

void ResourceLockFork::TakeOwnCopyInChild(ResourceLock& lock) { lock.TakeOwnCopyInChild(); }

std::string ResourceLock::FileNameFor(std::string_view key) {
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-') {
      name += c;
    } else {
      name += '_';
      name += kHex[u >> 4];
      name += kHex[u & 15];
    }
  }
  if (name.size() > 200) {
    // Keep it within a file name; the hash keeps long names apart.
    std::uint64_t h = 1469598103934665603ull;
    for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string tail;
    for (int i = 0; i < 16; ++i) tail += kHex[(h >> (60 - 4 * i)) & 15];
    name = name.substr(0, 180) + "~" + tail;
  }
  return name + ".lock";
}

ResourceLock::ResourceLock(std::string_view key) {
  sys::CleanUpStateDirectory();
  path_ = (sys::LockDir() / FileNameFor(key)).string();
  {
    std::lock_guard<std::mutex> guard(ListMutex());
    Locks().insert(this);
  }
  try {
    OpenFileOnce();
  } catch (...) {
    Close();
    std::lock_guard<std::mutex> guard(ListMutex());
    Locks().erase(this);
    throw;
  }
}

void ResourceLock::OpenFileOnce() {
  const auto deadline = sys::DeadlineAfter(kOpenPatience);
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxOpenAttempts) Fail(E_VISA_SYSTEM_ERROR);
    {
      std::lock_guard<std::mutex> guard(ListMutex());
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd_ < 0) Fail(E_VISA_SYSTEM_ERROR);
    if (!sys::LockBytes(fd_, sys::LockKind::kShared, kInUseByte, 1, deadline)) Fail(E_VISA_SYSTEM_ERROR);
    // Removed by its last user between our open and our lock: open the new one.
    if (sys::NamesOpenFile(fd_, path_)) break;
    std::lock_guard<std::mutex> guard(ListMutex());
    ::close(fd_);
    fd_ = -1;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 ||
      (st.st_size < static_cast<off_t>(kWordFileSize) && ::ftruncate(fd_, kWordFileSize) != 0))
    Fail(E_VISA_SYSTEM_ERROR);
  std::lock_guard<std::mutex> guard(ListMutex());
  void* map = ::mmap(nullptr, kWordFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) Fail(E_VISA_SYSTEM_ERROR);
  word_ = static_cast<std::uint32_t*>(map);
}

ResourceLock::~ResourceLock() {
  ReleaseAll();
  Close();
  std::lock_guard<std::mutex> guard(ListMutex());
  Locks().erase(this);
}

void ResourceLock::Close() {
  std::lock_guard<std::mutex> guard(ListMutex());
  if (word_) ::munmap(word_, kWordFileSize);
  word_ = nullptr;
  if (fd_ < 0) return;
  // The last session of the resource removes its file: nobody else holds a
  // part of it then (our own locks merge into the one asked for).
  if (sys::LockBytes(fd_, sys::LockKind::kExclusive, 0, 0) && sys::NamesOpenFile(fd_, path_))
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

void ResourceLock::TakeOwnCopyInChild() {
  // The parent's open file (and with it its lock) must not live on in this
  // process: drop the descriptor, and replace the mapping by one of our own
  // open of the file. The parent, alive, keeps the file there.
  depth_ = 0;
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ >= 0 && !LockByte(fd_, sys::LockKind::kShared, kInUseByte)) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!word_) return;
  void* map = MAP_FAILED;
  if (fd_ >= 0) map = ::mmap(word_, kWordFileSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd_, 0);
  if (map == MAP_FAILED) {
    // No file of our own: a word of this process's that says "held", so
    // every access is refused rather than unchecked.
    map = ::mmap(word_, kWordFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (map != MAP_FAILED) *word_ = 1;
  }
}

bool ResourceLock::TryLock() {
  if (!LockByte(fd_, sys::LockKind::kExclusive, kLockByte)) return false;
  Word(word_).store(1, std::memory_order_release);
  return true;
}

void ResourceLock::Lock(const Deadline& deadline, HRESULT timeout_code) {
  if (depth_ > 0) {
    ++depth_;
    return;
  }
  // Poll: the holder may be any process, so there is nothing to wait on.
  auto pause = std::chrono::microseconds(200);
  while (!TryLock()) {
    if (deadline.Passed()) Fail(timeout_code);
    int left_ms = deadline.PollTimeout();
    auto step = pause;
    if (left_ms >= 0) step = std::min<std::chrono::microseconds>(pause, std::chrono::milliseconds(left_ms));
    std::this_thread::sleep_for(step);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
  depth_ = 1;
}

void ResourceLock::ReleaseFile() {
  Word(word_).store(0, std::memory_order_release);
  LockByte(fd_, sys::LockKind::kNone, kLockByte);
}

void ResourceLock::Unlock() {
  if (depth_ == 0) Fail(E_VISA_SESN_NLOCKED);
  if (--depth_ == 0) ReleaseFile();
}

void ResourceLock::ReleaseAll() {
  if (depth_ > 0) {
    depth_ = 0;
    ReleaseFile();
  }
}

void ResourceLock::CheckMarkedHolder() {
  // Marked as held: make sure the holder is still there. A shared lock is only
  // granted while nobody holds the exclusive one, so the mark is stale then.
  if (!LockByte(fd_, sys::LockKind::kShared, kLockByte)) Fail(E_VISA_RSRC_LOCKED);
  Word(word_).store(0, std::memory_order_release);
  LockByte(fd_, sys::LockKind::kNone, kLockByte);
}

}  // namespace vek::visa
