#pragma once
// A hive file that cannot be used safely (SQLite finds it malformed, or its
// key tree is not a tree). The call that met it fails with ERROR_BADDB; the
// first such call of a process says on stderr which file it is and how to
// repair it, as the programs have no other place to show it.
#include <filesystem>
#include <string_view>

#include "sys/wintypes.h"

namespace vek::registry::detail {

// Whether a SQLite result means a damaged file.
bool IsDamage(int sqlite_rc);

// Says what is wrong with `file` (once per file and process); ERROR_BADDB.
LONG ReportDamage(const std::filesystem::path& file, std::string_view what);

}  // namespace vek::registry::detail
