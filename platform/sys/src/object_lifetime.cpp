#include "object_lifetime.h"

#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <unordered_map>
#include <vector>

#include "object_names.h"
#include "sys/file_lock.h"
#include "sys/fork_guard.h"
#include "sys/leftovers.h"
#include "sys/state.h"

namespace vek::sys::detail {
namespace {

// The gate is held for a few system calls only; a holder stopped inside it
// must not block everyone else for ever.
constexpr std::chrono::milliseconds kGateTimeout{10000};

// Not a ".lock" file: the clean-up never takes it for a leftover.
constexpr const char* kHoldersFileName = "holders";

struct DirState {
  int fd = -1;
  std::unordered_map<off_t, int> counts;  // holders in this process, by slot
};

// Every gate user of this process, and the table. A forked child shares the
// open file of its parent's holders file, and so its marks: it drops its copy
// and opens its own.
std::mutex g_mutex;
std::map<std::string, DirState> g_dirs;

void BeforeFork() { g_mutex.lock(); }
void AfterForkInParent() { g_mutex.unlock(); }
void AfterForkInChild() {
  for (auto& [dir, state] : g_dirs) close(state.fd);
  g_dirs.clear();
  g_mutex.unlock();
}
const ForkGuard g_fork_guard{ForkLock::kObjectHolders, &BeforeFork, &AfterForkInParent, &AfterForkInChild};

off_t SlotOf(std::string_view object_name) {
  return static_cast<off_t>((Fnv1a64(object_name) & ((std::uint64_t{1} << 61) - 1)) * 2);
}

// Whether an open file other than ours holds a lock on the byte.
bool OthersLock(int fd, off_t byte) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = byte;
  probe.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: held
  return probe.l_type != F_UNLCK;
}

}  // namespace

int HoldersFile(const std::filesystem::path& lock_dir) {
  const std::string key = lock_dir.string();
  int fd;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (auto it = g_dirs.find(key); it != g_dirs.end()) return it->second.fd;
    fd = open((lock_dir / kHoldersFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    g_dirs[key].fd = fd;
  }
  // The first of this process here: what dead ones left goes now, whatever
  // names this process will use.
  RemoveLeftovers(lock_dir);
  return fd;
}

ObjectLifetime::~ObjectLifetime() { Abandon(); }

bool ObjectLifetime::OpenGate() {
  inside_ = std::unique_lock<std::mutex>(g_mutex);
  const auto it = g_dirs.find(dir_);
  if (it == g_dirs.end()) {
    inside_.unlock();
    errno = EBADF;
    return false;
  }
  fd_ = it->second.fd;
  if (!LockBytes(fd_, LockKind::kExclusive, slot_ + 1, 1, DeadlineAfter(kGateTimeout))) {
    const int saved = errno;
    fd_ = -1;
    inside_.unlock();
    errno = saved;
    return false;
  }
  return true;
}

void ObjectLifetime::CloseGate() {
  if (fd_ >= 0) LockBytes(fd_, LockKind::kNone, slot_ + 1, 1);
  fd_ = -1;
  if (inside_.owns_lock()) inside_.unlock();
}

bool ObjectLifetime::Enter(const std::filesystem::path& lock_dir, std::string_view object_name, bool* alone) {
  dir_ = lock_dir.string();
  slot_ = SlotOf(object_name);
  owner_ = getpid();
  held_ = false;
  if (HoldersFile(lock_dir) < 0) return false;
  if (!OpenGate()) return false;
  const auto& counts = g_dirs[dir_].counts;
  const auto mine = counts.find(slot_);
  *alone = (mine == counts.end() || mine->second == 0) && !OthersLock(fd_, slot_);
  return true;
}

bool ObjectLifetime::Hold() {
  if (fd_ < 0) return false;
  int& count = g_dirs[dir_].counts[slot_];
  if (count == 0 && !LockBytes(fd_, LockKind::kShared, slot_, 1)) {
    const int saved = errno;
    CloseGate();
    errno = saved;
    return false;
  }
  ++count;
  held_ = true;
  CloseGate();
  return true;
}

void ObjectLifetime::Abandon() {
  if (inside_.owns_lock()) CloseGate();
}

void ObjectLifetime::Release(const std::function<void()>& remove) {
  if (!held_ || getpid() != owner_) return;
  held_ = false;
  const bool gated = OpenGate();
  if (!gated) inside_ = std::unique_lock<std::mutex>(g_mutex);  // still count this holder out
  const auto dir = g_dirs.find(dir_);
  if (dir != g_dirs.end()) {
    auto& counts = dir->second.counts;
    const auto it = counts.find(slot_);
    if (it != counts.end() && --it->second == 0) {
      counts.erase(it);
      const int fd = dir->second.fd;
      // Our mark becomes the only lock on the byte when nobody else holds
      // the object: then it goes, before anyone can open it again.
      if (gated && LockBytes(fd, LockKind::kExclusive, slot_, 1)) remove();
      LockBytes(fd, LockKind::kNone, slot_, 1);
    }
  }
  CloseGate();
}

bool ObjectLifetime::WithGate(const std::function<void()>& action) {
  if (!held_ || !OpenGate()) return false;
  action();
  CloseGate();
  return true;
}

void RemoveLeftovers(const std::filesystem::path& lock_dir) {
  // Objects of this state directory nobody holds: sections "/vek-<token>-m-...",
  // semaphores "sem.vek-<token>-s-..." in /dev/shm.
  const std::string prefix = "vek-" + NamespaceToken() + "-";
  std::vector<std::string> objects;
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.starts_with(prefix + "m-") || name.starts_with("sem." + prefix + "s-")) objects.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& file : objects) {
    const bool semaphore = file.starts_with("sem.");
    const std::string object_name = "/" + (semaphore ? file.substr(4) : file);
    const off_t slot = SlotOf(object_name);
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto dir = g_dirs.find(lock_dir.string());
    if (dir == g_dirs.end()) return;
    const int fd = dir->second.fd;
    if (!LockBytes(fd, LockKind::kExclusive, slot + 1, 1)) continue;  // someone is at it now
    if (!dir->second.counts.count(slot) && !OthersLock(fd, slot)) {
      if (semaphore)
        sem_unlink(object_name.c_str());
      else
        shm_unlink(object_name.c_str());
    }
    LockBytes(fd, LockKind::kNone, slot + 1, 1);
  }

  // Lock files nobody holds or uses (each user locks at least a part).
  std::vector<std::string> names;
  if (DIR* dir = opendir(lock_dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.ends_with(".lock")) names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    const std::filesystem::path path = lock_dir / name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && LockBytes(fd, LockKind::kExclusive, 0, 0) &&
        NamesOpenFile(fd, path))
      unlink(path.c_str());
    close(fd);
  }
}

}  // namespace vek::sys::detail

namespace vek::sys {

void CleanUpStateDirectory() { detail::HoldersFile(LockDir()); }

}  // namespace vek::sys
