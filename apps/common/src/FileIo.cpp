#include "appcommon/FileIo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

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
  bool Close() {
    const int fd = m_Fd;
    m_Fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int m_Fd;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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

std::string TempNameFor(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "." + name + ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1) + attempt);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  bytes = std::move(data);
  return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  const std::string target = ResolveTarget(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return false;
    // A read-only file stays: no write permission for us, or no write bit at
    // all (the read-only attribute, which binds even a privileged user).
    if (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) return false;
  }

  std::string temp;
  int raw = -1;
  for (unsigned attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temp = TempNameFor(target, attempt);
    raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return false;
  }
  if (raw < 0) return false;
  CFd fd(raw);
  bool ok = WriteAll(fd.Get(), bytes);
  if (ok && exists) ok = ::fchmod(fd.Get(), st.st_mode & 07777) == 0;
  ok = fd.Close() && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace vek::app
