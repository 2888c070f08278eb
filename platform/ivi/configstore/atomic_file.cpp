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
    if (result.data.size() + static_cast<std::size_t>(n) > max_size) {
      result.too_large = true;
      result.data.clear();
      return result;
    }
    result.data.append(buffer, static_cast<std::size_t>(n));
  }
  return result;
}

void ReplaceFile(const std::filesystem::path& file, std::string_view data) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  std::string temp = (dir / ("." + file.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) ThrowErrno("create a temporary file in " + dir.string());
  try {
    // Keep the permissions of the file being replaced.
    struct stat st {};
    mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd.get(), mode) != 0) ThrowErrno("chmod");
    while (!data.empty()) {
      ssize_t n = ::write(fd.get(), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("write");
      }
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fsync(fd.get()) != 0) ThrowErrno("fsync");
    if (::close(fd.release()) != 0) ThrowErrno("close");
    if (::rename(temp.c_str(), file.c_str()) != 0) ThrowErrno("rename");
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());  // best effort: the rename is done either way
}

}  // namespace vek::ivi
