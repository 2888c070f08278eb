#include "presence.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "object_lifetime.h"
#include "object_names.h"
#include "sys/file_lock.h"
#include "sys/leftovers.h"
#include "sys/state.h"

namespace vek::sys::detail {
namespace {

constexpr std::string_view kPresencePrefix = "h-";
constexpr int kMaxCreateAttempts = 100;

struct Held {
  int fd = -1;
  std::string name;
  std::filesystem::path path;
};

// Presences of this process, by lock folder. A forked child shares the open
// files of its parent's, and so its locks: it drops its copies and makes its own.
std::mutex g_mutex;
std::map<std::string, Held> g_presences;

void BeforeFork() { g_mutex.lock(); }
void AfterForkInParent() { g_mutex.unlock(); }
void AfterForkInChild() {
  for (auto& [dir, held] : g_presences) close(held.fd);
  g_presences.clear();
  g_mutex.unlock();
}

// A process that ends normally takes its presence files along; one that is
// killed leaves them to the next process's clean-up. The lock stays until
// the descriptor closes with the process.
void RemovePresencesAtExit() {
  std::lock_guard<std::mutex> guard(g_mutex);
  for (auto& [dir, held] : g_presences) unlink(held.path.c_str());
}

// Names only need to differ (O_EXCL settles a clash); nothing here may need
// a descriptor, which may be the very thing that ran out.
std::string UniqueToken() {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string seed = std::to_string(getpid()) + ":" + std::to_string(now) + ":" +
                           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
  return HexToken(Fnv1a64(seed), 16);
}

// Opens a presence file of this process and holds its lock; the lock is
// taken before anyone could find the file unlocked and remove it as a dead
// one's (then the name no longer leads to our file and we try another).
Held MakePresence(const std::filesystem::path& lock_dir) {
  for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
    Held held;
    held.name = std::string(kPresencePrefix) + std::to_string(getpid()) + "-" + UniqueToken() + ".lock";
    const std::filesystem::path path = lock_dir / held.name;
    held.path = path;
    held.fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (held.fd < 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    if (LockBytes(held.fd, LockKind::kExclusive, 0, 0) && NamesOpenFile(held.fd, path)) return held;
    const int saved = errno;
    close(held.fd);
    errno = saved;
  }
  errno = EAGAIN;
  return {};
}

// Only objects of this state directory's namespace, whatever a lock file says.
void RemoveObject(const std::string& kind, const std::string& object_name) {
  const std::string prefix = "/vek-" + NamespaceToken() + "-" + kind + "-";
  if (object_name.compare(0, prefix.size(), prefix) != 0 || object_name.size() == prefix.size() ||
      object_name.find('/', 1) != std::string::npos)
    return;
  if (kind == "m")
    shm_unlink(object_name.c_str());
  else if (kind == "s")
    sem_unlink(object_name.c_str());
}

}  // namespace

std::string Presence(const std::filesystem::path& lock_dir) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);
    std::atexit(&RemovePresencesAtExit);
  });
  const std::string key = lock_dir.string();
  Held held;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (auto it = g_presences.find(key); it != g_presences.end()) return it->second.name;
    held = MakePresence(lock_dir);
    if (held.fd < 0) return {};
    g_presences.emplace(key, held);
  }
  // The first of this process here: what dead ones left goes now, whatever
  // names this process will use.
  RemoveLeftovers(lock_dir);
  return held.name;
}

bool PresenceAlive(const std::filesystem::path& lock_dir, std::string_view presence) {
  // Only presence files: a name in a lock file must not lead elsewhere.
  if (!presence.starts_with(kPresencePrefix) || !presence.ends_with(".lock") ||
      presence.find('/') != std::string_view::npos)
    return false;
  {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (auto it = g_presences.find(lock_dir.string()); it != g_presences.end() && it->second.name == presence)
      return true;
  }
  const std::filesystem::path path = lock_dir / std::string(presence);
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno != ENOENT;
  bool alive = true;
  if (LockBytes(fd, LockKind::kExclusive, 0, 0)) {
    alive = false;
    if (NamesOpenFile(fd, path)) unlink(path.c_str());
  } else if (errno != EAGAIN) {
    alive = true;  // cannot tell: keep what it may hold
  }
  close(fd);
  return alive;
}

void RemoveLeftovers(const std::filesystem::path& lock_dir) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(lock_dir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  for (const std::string& name : names) {
    const std::filesystem::path path = lock_dir / name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(fd);
      continue;
    }
    // A lock file that anyone holds or uses is locked, at least in part.
    if (!LockBytes(fd, LockKind::kExclusive, 0, 0) || !NamesOpenFile(fd, path)) {
      close(fd);
      continue;
    }
    std::string identity, kind, object_name;
    std::vector<std::string> holders;
    if (ReadHolders(fd, info.st_size, &identity, &holders) && ObjectLifetime::ParseIdentity(identity, &kind, &object_name)) {
      // An object's lock file: it stays while a live process holds the object.
      std::vector<std::string> alive;
      for (std::string& holder : holders)
        if (PresenceAlive(lock_dir, holder)) alive.push_back(std::move(holder));
      if (alive.empty()) {
        RemoveObject(kind, object_name);
        unlink(path.c_str());
      } else if (alive.size() != holders.size()) {
        WriteHolders(fd, identity, alive, info.st_size);
      }
    } else if (name.ends_with(".lock")) {
      unlink(path.c_str());  // nobody holds or uses it
    }
    close(fd);
  }
}

}  // namespace vek::sys::detail

namespace vek::sys {

void CleanUpStateDirectory() { detail::Presence(LockDir()); }

}  // namespace vek::sys
