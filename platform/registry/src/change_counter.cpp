#include "change_counter.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <unistd.h>

#include "hive_cache.h"
#include "sys/fork_guard.h"
#include "sys/shared_memory.h"
#include "sys/state.h"

namespace vek::registry::detail {
namespace {

// No resource name starts with a NUL, so no other section of the state
// directory can have this name.
constexpr std::string_view kSectionName{"\0registry-changes", 17};

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);

// What selects the state directory (the variables sys::StateDir reads) and
// the fork generation, as one key.
std::string CurrentKey() {
  std::string key = std::to_string(CurrentGeneration());
  for (const char* name : {sys::kStateDirVariable, "XDG_STATE_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    key.push_back('\0');
    key.append(value ? value : "\x01");  // unset differs from empty
  }
  return key;
}

// Neither is ever freed: callers keep the counters' pointers, a forked child
// must not close what its parent's objects hold, and the exit handler below
// runs after function-local statics may have gone.
std::mutex& CountersMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// A forked child reads the registry too.
[[maybe_unused]] const int g_counters_fork_guard = sys::KeepUsableAcrossFork<&CountersMutex>();

std::map<std::string, ChangeCounter*>& Counters() {
  static auto* counters = new std::map<std::string, ChangeCounter*>();
  return *counters;
}

}  // namespace

ChangeCounter::ChangeCounter(std::unique_ptr<sys::SharedSection> section)
    : section_(std::move(section)), word_(static_cast<std::uint64_t*>(section_->data())), maker_(getpid()) {}

void ChangeCounter::ReleaseNamesAtExit() {
  std::lock_guard lock(CountersMutex());
  for (auto& [key, counter] : Counters())
    if (counter && counter->maker_ == getpid()) counter->section_->ReleaseName();
}

ChangeCounter* ChangeCounter::Current() {
  // Without this every state directory a process used would leave its
  // counter's object behind in /dev/shm.
  static const int registered = std::atexit(&ChangeCounter::ReleaseNamesAtExit);
  (void)registered;
  std::map<std::string, ChangeCounter*>& counters = Counters();
  std::string key = CurrentKey();
  std::lock_guard lock(CountersMutex());
  auto found = counters.find(key);
  if (found != counters.end()) return found->second;
  std::unique_ptr<sys::SharedSection> section = sys::SharedSection::CreateOrOpen(kSectionName, sizeof(std::uint64_t));
  ChangeCounter* counter = section ? new ChangeCounter(std::move(section)) : nullptr;
  counters.emplace(std::move(key), counter);
  return counter;
}

std::uint64_t ChangeCounter::Value() const {
  return std::atomic_ref<std::uint64_t>(*word_).load(std::memory_order_acquire);
}

void ChangeCounter::Bump() { std::atomic_ref<std::uint64_t>(*word_).fetch_add(1, std::memory_order_acq_rel); }

}  // namespace vek::registry::detail
