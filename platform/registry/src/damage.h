#pragma once
// Why a hive file could not be used, in words: what is wrong, which file, and
// how to repair it. A damaged file (SQLite finds it malformed, its index
// disagrees with its rows, its key tree is not a tree, or the path is no file
// at all) fails with ERROR_BADDB; the first such call of a process also says
// so on stderr. Every failure's text is kept for the thread (LastFailure in
// registry/failure.h), so the layers above can show it where the user looks.
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "sys/wintypes.h"

namespace vek::registry::detail {

// Whether a SQLite result means a damaged file.
bool IsDamage(int sqlite_rc);

// Says what is wrong with `file` (on stderr once per file and process); ERROR_BADDB.
LONG ReportDamage(const std::filesystem::path& file, std::string_view what);

// Keeps `text` as the thread's reason for `code` and returns `code`.
LONG NoteFailure(LONG code, std::string text);

// A hive file that could not be opened or written for a reason of the
// system (errno `error`): descriptors used up, disk full, no permission...
LONG ReportSystemFailure(const std::filesystem::path& file, bool writing, int error);

// A change refused because the file may not be written (`why`: by whom or
// which setting; `fix`: what lets it be written).
LONG ReportReadOnly(const std::filesystem::path& file, std::string_view why, std::string_view fix);

// Checks the whole file, its indexes included (reads every page: for failure
// paths and the first write of a connection, never for each lookup). Empty
// when it is whole, else what is wrong.
std::string CheckIntegrity(sqlite3* db);

}  // namespace vek::registry::detail
