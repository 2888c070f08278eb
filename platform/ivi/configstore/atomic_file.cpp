/*
 * Reads a file into memory in 16 KiB pieces up to the caller's limit, reporting a missing or
 * oversized file in the result and other failures as exceptions.
 */
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::ivi {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one descriptor, so the early returns and throws of ReadWholeFile close it too.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& file, std::size_t max_size) {
  FileReadResult result;
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) {
      result.missing = true;
      return result;
    }
    ThrowErrno("open");
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("read");
    }
    if (n == 0) break;
    // Tested before appending, so data never exceeds max_size: with a limit of 100, a file of 100
    // bytes passes and one of 101 does not.
    if (result.data.size() + static_cast<std::size_t>(n) > max_size) {
      result.too_large = true;
      result.data.clear();
      return result;
    }
    result.data.append(buffer, static_cast<std::size_t>(n));
  }
  return result;
}

}  // namespace vek::ivi
