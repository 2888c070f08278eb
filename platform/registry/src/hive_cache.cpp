#include "hive_cache.h"

#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include "sys/state.h"

namespace vek::registry::detail {
namespace {

std::atomic<unsigned> g_generation{1};
std::mutex g_cache_mutex;

std::map<std::string, std::shared_ptr<Hive>>& Cache() {
  static auto* cache = new std::map<std::string, std::shared_ptr<Hive>>();
  return *cache;
}

// SQLite's own process-wide locks that a connection opened in a forked child
// takes too: the file-system layer's and the allocator's, in its order.
sqlite3_mutex* SqliteLock(int which) { return sqlite3_mutex_alloc(which); }
constexpr int kSqliteLocks[] = {SQLITE_MUTEX_STATIC_VFS1, SQLITE_MUTEX_STATIC_MEM};

void HoldForFork() {
  g_cache_mutex.lock();
  // No thread may be inside SQLite at fork(): the child opens connections of
  // its own, which would wait for locks of SQLite held by a thread that is
  // not there.
  for (auto& [path, hive] : Cache()) hive->ConnectionMutex().lock();
  for (int which : kSqliteLocks) sqlite3_mutex_enter(SqliteLock(which));
}

void ReleaseAfterFork() {
  for (auto it = std::rbegin(kSqliteLocks); it != std::rend(kSqliteLocks); ++it) sqlite3_mutex_leave(SqliteLock(*it));
  for (auto& [path, hive] : Cache()) hive->ConnectionMutex().unlock();
}

// fork() must not find the cache locked by another thread, and the child
// starts a new generation.
void InstallForkHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(&HoldForFork,
                   [] {
                     ReleaseAfterFork();
                     g_cache_mutex.unlock();
                   },
                   [] {
                     ReleaseAfterFork();
                     g_generation.fetch_add(1);
                     g_cache_mutex.unlock();
                   });
  });
}

const char* HiveName(bool machine) { return machine ? "HKLM" : "HKCU"; }

// The hive path follows the environment (sys::StateDir reads these three
// variables). Asking sys for it costs several file-system calls, so the path
// is remembered for as long as the variables keep their values; the stat() in
// Lookup still notices a state directory that went away.
std::filesystem::path HivePath(bool machine) {
  struct Memo {
    std::string environment;
    std::filesystem::path path;
  };
  thread_local Memo memos[2];
  std::string environment;
  for (const char* name : {sys::kStateDirVariable, "XDG_STATE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    environment.append(value ? value : "\x01");  // unset differs from empty
    environment.push_back('\0');
  }
  Memo& memo = memos[machine ? 1 : 0];
  if (memo.path.empty() || memo.environment != environment) {
    memo.path = sys::RegistryHivePath(HiveName(machine));
    memo.environment = std::move(environment);
  }
  return memo.path;
}

std::shared_ptr<Hive> Lookup(const std::filesystem::path& path, bool machine) {
  InstallForkHandlers();
  struct stat file {};
  bool exists = stat(path.c_str(), &file) == 0;
  // A missing file may mean a missing folder: let sys make it again.
  if (!exists) sys::RegistryHivePath(HiveName(machine));
  const unsigned generation = g_generation.load();
  std::lock_guard lock(g_cache_mutex);
  auto& cache = Cache();
  auto found = cache.find(path.native());
  if (found != cache.end()) {
    const std::shared_ptr<Hive>& hive = found->second;
    // A file deleted or replaced since (a removed state directory made anew)
    // needs a new connection.
    if (hive->generation() == generation && exists && hive->SameFileAs(file)) return hive;
    cache.erase(found);
  }
  std::shared_ptr<Hive> hive = Hive::Open(path, machine, generation);
  if (hive) cache.emplace(path.native(), hive);
  return hive;
}

}  // namespace

unsigned CurrentGeneration() { return g_generation.load(); }

std::shared_ptr<Hive> GetHive(HiveKind kind) {
  const bool machine = kind == HiveKind::kLocalMachine;
  return Lookup(HivePath(machine), machine);
}

std::shared_ptr<Hive> Current(const std::shared_ptr<Hive>& hive) {
  if (!hive || hive->generation() == g_generation.load()) return hive;
  return Lookup(hive->path(), hive->machine());
}

}  // namespace vek::registry::detail
