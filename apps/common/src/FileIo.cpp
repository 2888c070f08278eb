#include "appcommon/FileIo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "sys/file_replace.h"

namespace vek::app {
namespace {

class CFd {
 public:
  explicit CFd(int fd) : m_Fd(fd) {}
  ~CFd() {
    if (m_Fd >= 0) ::close(m_Fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
};

bool Failed(int* error, int code) {
  if (error) *error = code;
  return false;
}

// The file a write to path lands on: a symbolic link is followed.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved) {
      std::string target(resolved);
      ::free(resolved);
      return target;
    }
  }
  return path;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes, int* error) {
  CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return Failed(error, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Failed(error, errno);
  if (!S_ISREG(st.st_mode)) return Failed(error, S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(error, errno);
    }
    if (n == 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  bytes = std::move(data);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, int* error) {
  if (path.empty()) return Failed(error, ENOENT);
  const std::string target = ResolveTarget(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return Failed(error, S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
    // A read-only file stays: no write permission for us, or no write bit at
    // all (the read-only attribute, which binds even a privileged user).
    if (::access(target.c_str(), W_OK) != 0) return Failed(error, errno);
    if ((st.st_mode & 0222) == 0) return Failed(error, EACCES);
  }
  try {
    sys::ReplaceFile(target, bytes, exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt);
  } catch (const std::system_error& e) {
    return Failed(error, e.code().value());
  }
  return true;
}

}  // namespace vek::app
