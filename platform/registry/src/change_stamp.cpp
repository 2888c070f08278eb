#include "registry/change_stamp.h"

#include <functional>

#include "hive_cache.h"

namespace vek::registry {

std::uint64_t ChangeStamp() {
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
