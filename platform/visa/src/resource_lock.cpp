#include "resource_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "sys/state.h"
#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

constexpr std::size_t kWordFileSize = sizeof(std::uint32_t);

std::atomic_ref<std::uint32_t> Word(std::uint32_t* p) { return std::atomic_ref<std::uint32_t>(*p); }

int FlockRetrying(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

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
  const std::string path = (sys::LockDir() / FileNameFor(key)).string();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) Fail(E_VISA_SYSTEM_ERROR);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 ||
      (st.st_size < static_cast<off_t>(kWordFileSize) && ::ftruncate(fd_, kWordFileSize) != 0)) {
    ::close(fd_);
    Fail(E_VISA_SYSTEM_ERROR);
  }
  void* map = ::mmap(nullptr, kWordFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    ::close(fd_);
    Fail(E_VISA_SYSTEM_ERROR);
  }
  word_ = static_cast<std::uint32_t*>(map);
}

ResourceLock::~ResourceLock() {
  ReleaseAll();
  ::munmap(word_, kWordFileSize);
  ::close(fd_);
}

bool ResourceLock::TryLock() {
  if (FlockRetrying(fd_, LOCK_EX | LOCK_NB) != 0) return false;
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
  FlockRetrying(fd_, LOCK_UN);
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
  if (FlockRetrying(fd_, LOCK_SH | LOCK_NB) != 0) Fail(E_VISA_RSRC_LOCKED);
  Word(word_).store(0, std::memory_order_release);
  FlockRetrying(fd_, LOCK_UN);
}

}  // namespace vek::visa
