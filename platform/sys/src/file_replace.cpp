#include "sys/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace vek::sys {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, reporting what close said.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

void StopHereIfAsked(const char* stage) {
  const char* wanted = std::getenv(kSaveStopVariable);
  if (wanted && std::strcmp(wanted, stage) == 0) ::raise(SIGSTOP);
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  std::filesystem::path dir = target.parent_path();
  return dir.empty() ? std::filesystem::path(".") : dir;
}

// ".<name>.tmp": every temporary file of target starts so.
std::string TemporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".tmp";
}

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  return FolderOf(target) /
         (TemporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void FailHereIfAsked() {
  const char* wanted = std::getenv(kSaveErrorVariable);
  if (wanted && *wanted) ThrowErrno(std::atoi(wanted), "write");
}

void WriteAll(int fd, std::string_view data) {
  FailHereIfAsked();
  const std::size_t half = data.size() / 2;
  std::size_t written = 0;
  bool stopped = false;
  while (written < data.size()) {
    if (!stopped && written >= half) {
      StopHereIfAsked("half");
      stopped = true;
    }
    const std::size_t chunk = stopped ? data.size() - written : half - written;
    const ssize_t n = ::write(fd, data.data() + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (!stopped) StopHereIfAsked("half");
}

// An unnamed file in the folder, or none where the file system has no such
// files (the caller then makes a named one).
int OpenUnnamed(const std::filesystem::path& dir) {
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    ThrowErrno(errno, "create a file in " + dir.string());
  if (errno == ENOENT && !std::filesystem::is_directory(dir)) ThrowErrno(ENOENT, "create a file in " + dir.string());
#else
  (void)dir;
#endif
  return -1;
}

// Gives the unnamed file fd the name `name`.
void NameUnnamed(int fd, const std::filesystem::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  const int error = errno;
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return;
  ThrowErrno(error, "name " + name.string());
}

// A new named file, locked; retried when a cleaner took the name away
// between the create and the lock.
int OpenNamedLocked(const std::filesystem::path& target, std::filesystem::path& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(target);
    Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      ThrowErrno(errno, "create " + name.string());
    }
    if (::flock(fd.get(), LOCK_EX) != 0) ThrowErrno(errno, "lock " + name.string());
    struct stat mine {}, named {};
    if (::fstat(fd.get(), &mine) == 0 && ::stat(name.c_str(), &named) == 0 && SameFile(mine, named))
      return fd.release();
  }
  ThrowErrno(EEXIST, "create a temporary file beside " + target.string());
}

// Earlier versions named the store's temporary files ".<name>.XXXXXX"
// (mkstemp); their leftovers go too.
bool IsEarlierTemporary(std::string_view entry, const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".";
  if (entry.size() != prefix.size() + 6 || entry.substr(0, prefix.size()) != prefix) return false;
  for (char c : entry.substr(prefix.size()))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void RemoveAbandonedTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path dir = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0 && !IsEarlierTemporary(entry->d_name, target))
      continue;
    const std::filesystem::path name = dir / entry->d_name;
    Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // A running writer holds its lock until the rename: leave its file be.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::lstat(name.c_str(), &named) == 0 && SameFile(held, named)) ::unlink(name.c_str());
  }
  ::closedir(listing);
}

void ReplaceFile(const std::filesystem::path& target, std::string_view data, std::optional<mode_t> keep_mode) {
  const std::filesystem::path dir = FolderOf(target);
  RemoveAbandonedTemporaries(target);

  std::filesystem::path name;
  Fd fd(OpenUnnamed(dir));
  const bool unnamed = fd.get() >= 0;
  if (unnamed) {
    if (::flock(fd.get(), LOCK_EX) != 0) ThrowErrno(errno, "lock a file in " + dir.string());
  } else {
    fd.reset(OpenNamedLocked(target, name));
  }
  try {
    if (keep_mode && ::fchmod(fd.get(), *keep_mode & 07777) != 0) ThrowErrno(errno, "chmod");
    WriteAll(fd.get(), data);
    if (::fsync(fd.get()) != 0) ThrowErrno(errno, "fsync");
    if (unnamed) {
      name = TemporaryName(target);
      NameUnnamed(fd.get(), name);
    }
    StopHereIfAsked("named");
    if (::rename(name.c_str(), target.c_str()) != 0) ThrowErrno(errno, "rename to " + target.string());
  } catch (...) {
    if (!name.empty()) ::unlink(name.c_str());
    throw;
  }
  fd.close();  // after the rename: the lock guarded the name until now
  // The rename reaches the disk with the folder.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0 && ::fsync(dir_fd.get()) != 0 && errno != EINVAL) ThrowErrno(errno, "fsync " + dir.string());
}

}  // namespace vek::sys
