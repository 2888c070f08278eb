#pragma once
// This process's presence in a state directory: one lock file in the lock
// folder, "h-<pid>-<token>.lock", locked by the process for its whole life.
// The kernel drops the lock when the process ends, however it ends, so
// whether a process still lives is told by that lock and never by an id the
// system may give to another process later.
//
// Objects record their holders by presence name (object_lifetime.h), so a
// process keeps one descriptor per state directory, not one per object.
#include <filesystem>
#include <string>
#include <string_view>

namespace vek::sys::detail {

// The presence name of this process in `lock_dir`, made on first use; then,
// once per directory, what dead processes left there is removed. Empty on
// failure (errno set).
std::string Presence(const std::filesystem::path& lock_dir);

// Whether the process of that presence still lives. A dead one's file is
// removed on the way. Unknown (the file cannot be opened for another reason
// than its absence): alive, so nothing of a live process is ever taken.
bool PresenceAlive(const std::filesystem::path& lock_dir, std::string_view presence);

// Removes what dead processes left in `lock_dir`: lock files nobody holds or
// uses, and objects whose holders all died, with their lock files.
void RemoveLeftovers(const std::filesystem::path& lock_dir);

}  // namespace vek::sys::detail
