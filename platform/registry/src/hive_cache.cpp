#include "hive_cache.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "registry/failure.h"
#include "sys/state.h"

namespace vek::registry::detail {
namespace {

std::atomic<unsigned> g_generation{1};
std::mutex g_cache_mutex;

std::map<std::string, std::shared_ptr<Hive>>& Cache() {
  static auto* cache = new std::map<std::string, std::shared_ptr<Hive>>();
  return *cache;
}

std::mutex g_close_mutex;

// No thread may be inside SQLite at fork(): the child opens connections of
// its own, which would wait for SQLite's locks held by a thread that is not
// there. Every use of a connection holds its hive's mutex, every open the
// cache's and every close the close mutex; SQLite's own locks are not taken
// here, as another copy of this code in the process may be opening a
// connection under its cache's lock.
void HoldForFork() {
  g_cache_mutex.lock();
  for (auto& [path, hive] : Cache()) hive->ConnectionMutex().lock();
  g_close_mutex.lock();
}

void ReleaseAfterFork() {
  g_close_mutex.unlock();
  for (auto& [path, hive] : Cache()) hive->ConnectionMutex().unlock();
}

const char* HiveName(bool machine) { return machine ? "HKLM" : "HKCU"; }

// The hive path follows the environment (sys::StateDir reads these three
// variables). Asking sys for it costs several file-system calls, so the path
// is remembered for as long as the variables keep their values; the stat() in
// Lookup still notices a state directory that went away.
const std::filesystem::path& HivePath(bool machine) {
  static constexpr const char* kVariables[] = {sys::kStateDirVariable, "XDG_STATE_HOME", "HOME"};
  struct Memo {
    std::optional<std::string> values[3];  // unset differs from empty
    std::filesystem::path path;
  };
  thread_local Memo memos[2];
  Memo& memo = memos[machine ? 1 : 0];
  bool same = !memo.path.empty();
  for (int i = 0; i < 3 && same; ++i) {
    const char* value = std::getenv(kVariables[i]);
    same = value ? (memo.values[i] && *memo.values[i] == value) : !memo.values[i];
  }
  if (!same) {
    memo.path = sys::RegistryHivePath(HiveName(machine));
    for (int i = 0; i < 3; ++i) {
      const char* value = std::getenv(kVariables[i]);
      memo.values[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  return memo.path;
}

std::shared_ptr<Hive> Lookup(const std::filesystem::path& path, bool machine, LONG* error) {
  *error = ERROR_SUCCESS;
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
  std::shared_ptr<Hive> hive = Hive::Open(path, machine, generation, error);
  if (hive) cache.emplace(path.native(), hive);
  return hive;
}

}  // namespace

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

unsigned CurrentGeneration() { return g_generation.load(); }

std::mutex& ConnectionCloseMutex() { return g_close_mutex; }

std::shared_ptr<Hive> GetHive(HiveKind kind, LONG* error) {
  const bool machine = kind == HiveKind::kLocalMachine;
  LONG ignored = ERROR_SUCCESS;
  return Lookup(HivePath(machine), machine, error ? error : &ignored);
}

std::shared_ptr<Hive> Current(const std::shared_ptr<Hive>& hive) {
  if (!hive || hive->generation() == g_generation.load()) return hive;
  LONG ignored = ERROR_SUCCESS;
  return Lookup(hive->path(), hive->machine(), &ignored);
}

}  // namespace vek::registry::detail

namespace vek::registry {

std::string CheckHiveFiles() {
  for (const auto kind : {detail::HiveKind::kCurrentUser, detail::HiveKind::kLocalMachine}) {
    LONG error = ERROR_SUCCESS;
    const std::shared_ptr<detail::Hive> hive = detail::GetHive(kind, &error);
    if (!hive) {
      // A machine hive this user may not read counts as empty, as everywhere.
      if (error == ERROR_ACCESS_DENIED && kind == detail::HiveKind::kLocalMachine) continue;
      if (std::string text = LastFailure(error); !text.empty()) return text;
      continue;
    }
    if (const LONG rc = hive->Verify(); rc != ERROR_SUCCESS) return LastFailure(rc);
  }
  return {};
}

}  // namespace vek::registry
