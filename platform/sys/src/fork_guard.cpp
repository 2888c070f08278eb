#include "sys/fork_guard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vek::sys {
namespace {

struct Entry {
  ForkLock lock;
  const ForkGuard* owner;
  ForkGuard::Handler hold, release, renew;
};

// Kept in the order fork takes the locks (registrations of one lock in the
// order they came). Registering, leaving and fork itself hold the list's own
// lock, so a module unloaded meanwhile cannot leave a handler behind.
struct GuardList {
  std::mutex mutex;
  std::vector<Entry> entries;
};

std::atomic<int> g_waiting_for{static_cast<int>(ForkLock::kCount)};

void HoldForFork();
void ReleaseAfterFork();
void RenewAfterFork();

GuardList& Guards() {
  // Made on first use: guards of this library register while it loads, in
  // an order between its files the language leaves open.
  static GuardList* list = [] {
    auto* made = new GuardList;  // outlives static destruction: modules unload later
    pthread_atfork(&HoldForFork, &ReleaseAfterFork, &RenewAfterFork);
    return made;
  }();
  return *list;
}

void HoldForFork() {
  GuardList& list = Guards();
  list.mutex.lock();
  for (const Entry& entry : list.entries) {
    g_waiting_for.store(static_cast<int>(entry.lock));
    entry.hold();
  }
  g_waiting_for.store(static_cast<int>(ForkLock::kCount));
}

void ReleaseAfterFork() {
  GuardList& list = Guards();
  for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) it->release();
  list.mutex.unlock();
}

void RenewAfterFork() {
  GuardList& list = Guards();
  for (auto it = list.entries.rbegin(); it != list.entries.rend(); ++it) it->renew();
  RenewLock(list.mutex);
}

// The library registers its own handlers at load, before any thread of it.
[[maybe_unused]] GuardList& g_registered = Guards();

std::vector<Entry> EntriesOf(ForkLock lock) {
  GuardList& list = Guards();
  std::lock_guard guard(list.mutex);
  std::vector<Entry> found;
  for (const Entry& entry : list.entries)
    if (entry.lock == lock) found.push_back(entry);
  return found;
}

}  // namespace

const char* ForkLockName(ForkLock lock) {
  static constexpr const char* kNames[] = {
      "quvek_64 session gate", "IVI-C session table",  "driver error source", "configuration store default",
      "VISA alias search",     "COM module table",     "registry key handles", "registry hives",
      "shared object holders", "lock files",           "VISA resource locks",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(ForkLock::kCount));
  const auto index = static_cast<std::size_t>(lock);
  return index < std::size(kNames) ? kNames[index] : "none";
}

ForkGuard::ForkGuard(ForkLock lock, Handler hold, Handler release, Handler renew) {
  GuardList& list = Guards();
  std::lock_guard guard(list.mutex);
  const auto after = std::upper_bound(list.entries.begin(), list.entries.end(), lock,
                                      [](ForkLock value, const Entry& entry) { return value < entry.lock; });
  list.entries.insert(after, Entry{lock, this, hold, release, renew});
}

ForkGuard::~ForkGuard() {
  GuardList& list = Guards();
  std::lock_guard guard(list.mutex);
  std::erase_if(list.entries, [this](const Entry& entry) { return entry.owner == this; });
}

// What this thread holds through the test hook: given back without the
// list's lock, which a fork waiting for them holds.
static thread_local std::vector<Entry> t_held;

bool HoldForkLockForTest(ForkLock lock) {
  t_held = EntriesOf(lock);
  for (const Entry& entry : t_held) entry.hold();
  return !t_held.empty();
}

void ReleaseForkLockForTest(ForkLock lock) {
  for (auto it = t_held.rbegin(); it != t_held.rend(); ++it)
    if (it->lock == lock) it->release();
  t_held.clear();
}

int ForkLockRegistrations(ForkLock lock) { return static_cast<int>(EntriesOf(lock).size()); }

ForkLock ForkWaitingFor() { return static_cast<ForkLock>(g_waiting_for.load()); }

}  // namespace vek::sys
