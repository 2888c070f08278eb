#pragma once
// The per-process cache of open hives, keyed by database path (the state
// directory may change between uses, e.g. from test to test). No connection
// crosses fork(): they are closed before it, and each side opens its own
// when it next needs one.
#include <memory>
#include <mutex>
#include <string_view>

#include "hive.h"

namespace vek::registry::detail {

enum class HiveKind { kCurrentUser, kLocalMachine };

// Held while a connection closes: fork() waits for it, as no thread may be
// inside SQLite then.
std::mutex& ConnectionCloseMutex();

// Every hive object of the process, whether cached or only held by handles:
// fork() closes their connections.
void EnlistHive(Hive* hive);
void DelistHive(Hive* hive);

// The hive of the current state directory; null when it cannot be opened,
// with the reason in `error` when asked.
std::shared_ptr<Hive> GetHive(HiveKind kind, LONG* error = nullptr);

}  // namespace vek::registry::detail
