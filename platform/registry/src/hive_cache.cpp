#include "hive_cache.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "registry/failure.h"
#include "sys/fork_guard.h"
#include "sys/state.h"

namespace vek::registry::detail {
namespace {

std::mutex g_cache_mutex;

std::map<std::string, std::shared_ptr<Hive>>& Cache() {
  static auto* cache = new std::map<std::string, std::shared_ptr<Hive>>();
  return *cache;
}

std::mutex g_close_mutex;

// Every hive object (a handle can keep one the cache has dropped).
std::mutex g_live_mutex;
std::vector<Hive*>& Live() {
  static auto* live = new std::vector<Hive*>();
  return *live;
}

// No connection crosses fork(), and no thread is inside SQLite then: every
// use of a connection holds its hive's mutex, every open the cache's and
// every close the close mutex. The connections are closed under them, so the
// child starts without any of SQLite's per-process state of this database.
void HoldForFork() {
  g_cache_mutex.lock();
  g_live_mutex.lock();
  for (Hive* hive : Live()) {
    hive->ConnectionMutex().lock();
    hive->CloseForFork();
  }
  g_close_mutex.lock();
}

void ReleaseAfterFork() {
  g_close_mutex.unlock();
  for (Hive* hive : Live()) hive->ConnectionMutex().unlock();
  g_live_mutex.unlock();
  g_cache_mutex.unlock();
}

// In the child the forking thread holds them all: it gives them back.
const sys::ForkGuard g_fork_guard{sys::ForkLock::kRegistryHives, &HoldForFork, &ReleaseAfterFork, &ReleaseAfterFork};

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
  struct stat file {};
  bool exists = stat(path.c_str(), &file) == 0;
  // A missing file may mean a missing folder: let sys make it again.
  if (!exists) sys::RegistryHivePath(HiveName(machine));
  std::lock_guard lock(g_cache_mutex);
  auto& cache = Cache();
  auto found = cache.find(path.native());
  if (found != cache.end()) {
    const std::shared_ptr<Hive>& hive = found->second;
    // A file deleted or replaced since (a removed state directory made anew)
    // needs a new connection.
    if (exists && hive->SameFileAs(file)) return hive;
    cache.erase(found);
  }
  std::shared_ptr<Hive> hive = Hive::Open(path, machine, error);
  if (hive) cache.emplace(path.native(), hive);
  return hive;
}

}  // namespace

std::mutex& ConnectionCloseMutex() { return g_close_mutex; }

void EnlistHive(Hive* hive) {
  std::lock_guard lock(g_live_mutex);
  Live().push_back(hive);
}

void DelistHive(Hive* hive) {
  std::lock_guard lock(g_live_mutex);
  std::erase(Live(), hive);
}

std::shared_ptr<Hive> GetHive(HiveKind kind, LONG* error) {
  const bool machine = kind == HiveKind::kLocalMachine;
  LONG ignored = ERROR_SUCCESS;
  return Lookup(HivePath(machine), machine, error ? error : &ignored);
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
