#include "damage.h"

#include <sqlite3.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace vek::registry::detail {

bool IsDamage(int sqlite_rc) {
  const int primary = sqlite_rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

LONG ReportDamage(const std::filesystem::path& file, std::string_view what) {
  static std::mutex mutex;
  static auto* reported = new std::set<std::string>();  // never freed: used up to the end
  const std::string path = file.string();
  {
    std::lock_guard lock(mutex);
    if (!reported->insert(path).second) return ERROR_BADDB;
  }
  // Its write-ahead log goes along with it, or a new file would take in the
  // damaged one's last changes.
  std::fprintf(stderr,
               "registry: the hive file %s is damaged: %.*s.\n"
               "registry: to repair it, end the programs that use it, move it aside and register the "
               "components again (make run does):\n"
               "registry:   mv '%s' '%s.damaged'; mv '%s-wal' '%s.damaged-wal'; rm -f '%s-shm'\n",
               path.c_str(), static_cast<int>(what.size()), what.data(), path.c_str(), path.c_str(),
               path.c_str(), path.c_str(), path.c_str());
  return ERROR_BADDB;
}

}  // namespace vek::registry::detail
