#include "registry/change_stamp.h"

#include <functional>

#include "change_counter.h"
#include "hive_cache.h"

namespace vek::registry {

std::uint64_t ChangeStamp() {
  // The shared counter answers with no system call; each state directory has
  // its own counter object, so its address tells them apart.
  if (const detail::ChangeCounter* counter = detail::ChangeCounter::Current())
    return std::hash<const void*>()(counter) ^ (counter->Value() * 0x9E3779B97F4A7C15ull);
  // Without it: each hive's own count, which costs a look at the file.
  std::uint64_t stamp = 0;
  for (auto kind : {detail::HiveKind::kCurrentUser, detail::HiveKind::kLocalMachine}) {
    auto hive = detail::GetHive(kind);
    std::uint64_t part = 0;
    if (hive) {
      // The connection's identity covers a switched state directory or a replaced file.
      part = std::hash<const void*>()(hive.get()) ^ std::hash<std::string>()(hive->path().native());
      part = part * 31 + hive->ChangeCount();
    }
    stamp = stamp * 0x100000001B3ull ^ part;
  }
  return stamp;
}

}  // namespace vek::registry
