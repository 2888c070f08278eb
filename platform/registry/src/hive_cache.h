#pragma once
// The per-process cache of open hives, keyed by database path (the state
// directory may change between uses, e.g. from test to test). A child made by
// fork() never uses its parent's SQLite connections: it opens its own.
#include <memory>
#include <mutex>
#include <string_view>

#include "hive.h"

namespace vek::registry::detail {

enum class HiveKind { kCurrentUser, kLocalMachine };

// Bumped in a child after fork(); hives of an older generation are not used
// (nor closed, as the parent still owns their files' locks).
unsigned CurrentGeneration();

// Held while a connection closes: fork() waits for it, as no thread may be
// inside SQLite then.
std::mutex& ConnectionCloseMutex();

// Registers the cache's fork handlers (once). Fork takes later registrations
// first, so a lock held while a hive is looked up registers after this.
void InstallForkHandlers();

// The hive of the current state directory; null when it cannot be opened,
// with the reason in `error` when asked.
std::shared_ptr<Hive> GetHive(HiveKind kind, LONG* error = nullptr);

// `hive` itself, or after a fork the same database opened by this process.
std::shared_ptr<Hive> Current(const std::shared_ptr<Hive>& hive);

}  // namespace vek::registry::detail
