#include "object_lifetime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "presence.h"
#include "sys/file_lock.h"

namespace vek::sys::detail {
namespace {

// The gate is held for a few system calls only; a holder stopped inside it
// must not block everyone else for ever.
constexpr auto kGateTimeout = std::chrono::seconds(10);

// Bounds the retries when the lock file keeps being replaced under us.
constexpr int kMaxOpenAttempts = 1000;

// A holder list longer than this is not one this code wrote.
constexpr std::size_t kMaxLockFileSize = 1 << 20;

constexpr std::string_view kIdentityPrefix = "vek-object ";

}  // namespace

std::string ObjectLifetime::Identity(std::string_view kind, std::string_view object_name) {
  std::string line(kIdentityPrefix);
  line.append(kind).append(" ").append(object_name);
  return line;
}

bool ObjectLifetime::ParseIdentity(std::string_view line, std::string* kind, std::string* object_name) {
  if (line.substr(0, kIdentityPrefix.size()) != kIdentityPrefix) return false;
  line.remove_prefix(kIdentityPrefix.size());
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || space == 0 || space + 1 >= line.size()) return false;
  *kind = std::string(line.substr(0, space));
  *object_name = std::string(line.substr(space + 1));
  return true;
}

bool ReadHolders(int fd, off_t size, std::string* identity, std::vector<std::string>* holders) {
  if (size < 0 || static_cast<std::size_t>(size) > kMaxLockFileSize) return false;
  std::string content(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  content.resize(done);
  identity->clear();
  holders->clear();
  std::size_t start = 0;
  bool first = true;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) break;  // a line cut off by a crash counts for nothing
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (first) {
      *identity = std::move(line);
      first = false;
    } else if (!line.empty()) {
      holders->push_back(std::move(line));
    }
  }
  return true;
}

namespace {

bool WriteAt(int fd, const std::string& content, off_t offset) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = pwrite(fd, content.data() + done, content.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t ContentSize(const std::string& identity, const std::vector<std::string>& holders) {
  std::size_t size = identity.size() + 1;
  for (const std::string& holder : holders) size += holder.size() + 1;
  return size;
}

}  // namespace

bool WriteHolders(int fd, const std::string& identity, const std::vector<std::string>& holders, off_t old_size) {
  std::string content = identity + "\n";
  for (const std::string& holder : holders) content.append(holder).append("\n");
  if (!WriteAt(fd, content, 0)) return false;
  // A list that grew covers the old one; a shorter one is cut to its length.
  return static_cast<off_t>(content.size()) >= old_size || ftruncate(fd, static_cast<off_t>(content.size())) == 0;
}

ObjectLifetime::~ObjectLifetime() { Abandon(); }

bool ObjectLifetime::OpenGate(bool create) {
  const auto deadline = DeadlineAfter(std::chrono::duration_cast<std::chrono::milliseconds>(kGateTimeout));
  for (int attempt = 0;; ++attempt) {
    if (attempt == kMaxOpenAttempts) {
      errno = EAGAIN;
      return false;
    }
    fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd_ < 0) return false;
    if (!LockBytes(fd_, LockKind::kExclusive, 0, 0, deadline)) {
      const int saved = errno;
      close(fd_);
      fd_ = -1;
      errno = saved;
      return false;
    }
    // The last holder of the previous generation may have removed the file
    // between our open and our lock: then we locked an orphan and start over.
    struct stat open_file {}, named_file {};
    if (fstat(fd_, &open_file) == 0 && stat(path_.c_str(), &named_file) == 0 &&
        open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino) {
      size_ = open_file.st_size;
      return true;
    }
    close(fd_);
    fd_ = -1;
  }
}

void ObjectLifetime::CloseGate() {
  if (fd_ < 0) return;
  close(fd_);  // our only descriptor of that open file: the gate opens
  fd_ = -1;
}

bool ObjectLifetime::Enter(const std::filesystem::path& lock_file, std::string_view kind,
                           std::string_view object_name, bool* alone) {
  path_ = lock_file;
  identity_ = Identity(kind, object_name);
  owner_ = getpid();
  held_ = false;
  presence_ = Presence(lock_file.parent_path());
  if (presence_.empty()) return false;
  if (!OpenGate(true)) return false;
  std::string identity;
  std::vector<std::string> listed;
  if (!ReadHolders(fd_, size_, &identity, &listed)) listed.clear();
  holders_.clear();
  const std::filesystem::path dir = path_.parent_path();
  for (const std::string& holder : listed)
    if (PresenceAlive(dir, holder)) holders_.push_back(holder);
  // Only our own line to add when the file lists just the live holders.
  appendable_ = identity == identity_ && holders_.size() == listed.size() && !listed.empty();
  *alone = holders_.empty();
  return true;
}

bool ObjectLifetime::Hold() {
  if (fd_ < 0) return false;
  bool written;
  if (appendable_) {
    written = WriteAt(fd_, presence_ + "\n", static_cast<off_t>(ContentSize(identity_, holders_)));
  } else {
    std::vector<std::string> holders = holders_;
    holders.push_back(presence_);
    written = WriteHolders(fd_, identity_, holders, size_);
  }
  if (!written) {
    const int saved = errno;
    Abandon();
    errno = saved;
    return false;
  }
  holders_.clear();
  held_ = true;
  CloseGate();
  return true;
}

void ObjectLifetime::Abandon() {
  if (fd_ < 0) return;
  // Nobody else holds the object: nothing of this attempt stays behind.
  if (holders_.empty() && getpid() == owner_) unlink(path_.c_str());
  CloseGate();
}

void ObjectLifetime::Release(const std::function<void()>& remove) {
  if (!held_ || getpid() != owner_) return;
  held_ = false;
  if (!OpenGate(false)) return;  // the next process's clean-up finds us gone
  std::string identity;
  std::vector<std::string> listed;
  if (!ReadHolders(fd_, size_, &identity, &listed)) {
    CloseGate();
    return;
  }
  const auto mine = std::find(listed.begin(), listed.end(), presence_);
  if (mine != listed.end()) listed.erase(mine);
  std::vector<std::string> alive;
  const std::filesystem::path dir = path_.parent_path();
  for (std::string& holder : listed)
    if (PresenceAlive(dir, holder)) alive.push_back(std::move(holder));
  if (alive.empty()) {
    remove();
    unlink(path_.c_str());
  } else {
    WriteHolders(fd_, identity_, alive, size_);
  }
  CloseGate();
}

bool ObjectLifetime::WithGate(const std::function<void()>& action) {
  if (!held_ || !OpenGate(false)) return false;
  action();
  CloseGate();
  return true;
}

}  // namespace vek::sys::detail
