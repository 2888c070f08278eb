#include "sys/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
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

#include "sys/file_lock.h"
#include "sys/unique_fd.h"

// Test programs define this (tests/support) to fail or stop a replacement at
// one of its stages ("write", "half", "link", "named", "dirsync"): it returns
// the errno the stage fails with, 0 to go on. No other program has it, so
// nothing outside a test can change how a save goes.
extern "C" [[gnu::weak, gnu::visibility("default")]] int vek_test_replace_file_stage(const char* stage);

namespace vek::sys {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

// The errno a test asked `stage` to fail with, or 0.
int InjectedError(const char* stage) {
  return vek_test_replace_file_stage ? vek_test_replace_file_stage(stage) : 0;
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

void WriteAll(int fd, std::string_view data) {
  if (const int error = InjectedError("write")) ThrowErrno(error, "write");
  const std::size_t half = data.size() / 2;
  std::size_t written = 0;
  bool past_half = false;
  while (written < data.size()) {
    if (!past_half && written >= half) {
      if (const int error = InjectedError("half")) ThrowErrno(error, "write");
      past_half = true;
    }
    const std::size_t chunk = past_half ? data.size() - written : half - written;
    const ssize_t n = ::write(fd, data.data() + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "write");
    }
    written += static_cast<std::size_t>(n);
  }
  if (!past_half) {
    if (const int error = InjectedError("half")) ThrowErrno(error, "write");
  }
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

// Gives the unnamed file fd the name `name`: through /proc, else by the
// descriptor itself. False where neither is allowed (no /proc, linking a
// descriptor takes a privilege or a sandbox refuses linkat).
bool NameUnnamed(int fd, const std::filesystem::path& name) {
  if (InjectedError("link") != 0) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// A new named file, locked; retried when a cleaner took the name away
// between the create and the lock.
int OpenNamedLocked(const std::filesystem::path& target, std::filesystem::path& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(target);
    UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      ThrowErrno(errno, "create " + name.string());
    }
    // A cleaner may hold it for a moment (and then take the name away).
    if (!LockBytes(fd.get(), LockKind::kExclusive, 0, 0, DeadlineAfter(DefaultLockTimeout()))) {
      const int error = errno;
      ::unlink(name.c_str());
      ThrowErrno(error, "lock " + name.string());
    }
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
    UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) continue;
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    // A running writer holds its lock until the rename: leave its file be.
    // (Opened to read, so a shared lock tells whether a writer holds one.)
    if (!LockBytes(fd.get(), LockKind::kShared, 0, 0)) continue;
    if (::lstat(name.c_str(), &named) == 0 && SameFile(held, named)) ::unlink(name.c_str());
  }
  ::closedir(listing);
}

std::filesystem::path FileWrittenThrough(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      std::filesystem::path target(resolved);
      std::free(resolved);
      return target;
    }
  }
  return path;
}

namespace {

// The mode the new file gets: an existing target's own bits, else new_mode.
// Throws for a target that may not be replaced.
std::optional<mode_t> ModeToKeep(const std::filesystem::path& target, std::optional<mode_t> new_mode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return new_mode;
  if (!S_ISREG(st.st_mode)) ThrowErrno(S_ISDIR(st.st_mode) ? EISDIR : ENODEV, "write " + target.string());
  if ((st.st_mode & 0222) == 0) ThrowErrno(EACCES, "write " + target.string());
  return st.st_mode & 07777;
}

void FillAndSync(int fd, std::string_view data, std::optional<mode_t> mode) {
  if (mode && ::fchmod(fd, *mode & 07777) != 0) ThrowErrno(errno, "chmod");
  WriteAll(fd, data);
  if (::fsync(fd) != 0) ThrowErrno(errno, "fsync");
}

// The new content in an unnamed file, then named `name`, locked; none where
// the folder has no unnamed files or they cannot be named.
UniqueFd WriteUnnamed(const std::filesystem::path& target, std::string_view data, std::optional<mode_t> mode,
                      std::filesystem::path& name) {
  const std::filesystem::path dir = FolderOf(target);
  UniqueFd fd(OpenUnnamed(dir));
  if (!fd.valid()) return fd;
  if (!LockBytes(fd.get(), LockKind::kExclusive, 0, 0)) ThrowErrno(errno, "lock a file in " + dir.string());
  FillAndSync(fd.get(), data, mode);
  const std::filesystem::path wanted = TemporaryName(target);
  if (!NameUnnamed(fd.get(), wanted)) return UniqueFd();
  name = wanted;
  return fd;
}

// The new content in a file named `name` from the start, locked.
UniqueFd WriteNamed(const std::filesystem::path& target, std::string_view data, std::optional<mode_t> mode,
                    std::filesystem::path& name) {
  UniqueFd fd(OpenNamedLocked(target, name));
  try {
    FillAndSync(fd.get(), data, mode);
  } catch (...) {
    ::unlink(name.c_str());
    throw;
  }
  return fd;
}

// 0, or the errno of a failed sync (a file system that cannot sync folders,
// EINVAL, has nothing to sync).
int SyncFolder(const std::filesystem::path& dir) {
  if (const int error = InjectedError("dirsync")) return error;
  const UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return errno;
  return ::fsync(dir_fd.get()) == 0 || errno == EINVAL ? 0 : errno;
}

}  // namespace

int ReplaceFile(const std::filesystem::path& path, std::string_view data, std::optional<mode_t> new_mode) {
  const std::filesystem::path target = FileWrittenThrough(path);
  const std::optional<mode_t> mode = ModeToKeep(target, new_mode);
  RemoveAbandonedTemporaries(target);

  std::filesystem::path name;
  UniqueFd fd = WriteUnnamed(target, data, mode, name);
  if (!fd.valid()) fd = WriteNamed(target, data, mode, name);
  try {
    if (const int error = InjectedError("named")) ThrowErrno(error, "rename to " + target.string());
    if (::rename(name.c_str(), target.c_str()) != 0) ThrowErrno(errno, "rename to " + target.string());
  } catch (...) {
    ::unlink(name.c_str());
    throw;
  }
  fd.close();  // after the rename: the lock guarded the name until now
  // The rename reaches the disk with the folder; the save is done either way.
  return SyncFolder(FolderOf(target));
}

}  // namespace vek::sys
