/*
 * Turns failures of a hive file into a Windows error code plus a sentence for the user. The
 * reporting functions build the text and pass it to NoteFailure, which keeps one code and text per
 * thread and hands the code back. LastFailure later reads that slot, but only for the code it was
 * stored with. CheckIntegrity stands apart: it asks SQLite about the file and returns words that a
 * caller can pass to ReportDamage.
 */
#include "damage.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "registry/failure.h"
#include "registry/registry.h"
#include "sys/state.h"

namespace vek::registry::detail {
namespace {

// Holds only the latest noted failure of a thread; the next note overwrites both fields together.
struct Failure {
  LONG code = ERROR_SUCCESS;
  std::string text;
};

Failure& ThreadFailure() {
  thread_local Failure failure;
  return failure;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The programs that register the components, named as a user meets them.
constexpr const char* kRegisterAgain = "register the components again (vek-register, or make run in the source tree)";

}  // namespace

// Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and
// 779 & 0xFF is 11, SQLITE_CORRUPT.
bool IsDamage(int sqlite_rc) {
  const int primary = sqlite_rc & 0xFF;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

LONG NoteFailure(LONG code, std::string text) {
  Failure& failure = ThreadFailure();
  failure.code = code;
  failure.text = std::move(text);
  return code;
}

LONG ReportDamage(const std::filesystem::path& file, std::string_view what) {
  const std::string path = file.string();
  // Its write-ahead log goes along with it, or a new file would take in the
  // damaged one's last changes.
  const std::string repair = "mv " + Quoted(path) + " " + Quoted(path + ".damaged") + "; mv " + Quoted(path + "-wal") +
                             " " + Quoted(path + ".damaged-wal") + " 2>/dev/null; rm -f " + Quoted(path + "-shm");
  // Noted before the once-per-path test below, so a repeated failure still refreshes the thread's
  // text when nothing is printed.
  NoteFailure(ERROR_BADDB, "The registry hive file " + path + " is damaged: " + std::string(what) +
                               ". To repair it, end the programs that use it, move it aside and " + kRegisterAgain +
                               ": " + repair);
  // Threads share the set of reported paths and need this lock; the failure slot is per thread and
  // needs none.
  static std::mutex mutex;
  static auto* reported = new std::set<std::string>();  // never freed: used up to the end
  {
    std::lock_guard lock(mutex);
    if (!reported->insert(path).second) return ERROR_BADDB;
  }
  std::fprintf(stderr,
               "registry: the hive file %s is damaged: %.*s.\n"
               "registry: to repair it, end the programs that use it, move it aside and register the "
               "components again (make run does):\n"
               "registry:   %s\n",
               path.c_str(), static_cast<int>(what.size()), what.data(), repair.c_str());
  return ERROR_BADDB;
}

LONG ReportSystemFailure(const std::filesystem::path& file, bool writing, int error) {
  const std::string path = file.string();
  // The errno value comes in as an argument, so calls made here, such as getrlimit, cannot
  // overwrite it.
  const std::string head = "The registry hive file " + path + " could not be " + (writing ? "written" : "opened") +
                           ": " + std::strerror(error) + ". ";
  switch (error) {
    case EMFILE:
    case ENFILE: {
      rlimit limit{};
      std::string count;
      // EMFILE is the limit of this process, so its number helps: a soft limit of 1024 adds "(this
      // process may hold 1024)". ENFILE is the limit of the whole system, where that number would
      // mislead.
      if (error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        count = " (this process may hold " + std::to_string(limit.rlim_cur) + ")";
      return NoteFailure(ERROR_TOO_MANY_OPEN_FILES,
                         head + "The process has used up the files it may open" + count +
                             ": raise the limit (ulimit -n) or close other files, then try again; the registry itself "
                             "is not at fault.");
    }
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return NoteFailure(ERROR_DISK_FULL, head + "Free space on the disk that holds " + file.parent_path().string() +
                                              " (or raise the file-size limit), then try again; nothing was changed.");
    case EACCES:
    case EPERM:
    case EROFS:
      return NoteFailure(ERROR_ACCESS_DENIED, head +
                                                  "Give this user read and write access to it and its folder "
                                                  "(or use a state directory of your own with " +
                                                  std::string(sys::kStateDirVariable) + "), then try again.");
    default:
      return NoteFailure(writing ? ERROR_CANTWRITE : ERROR_CANTREAD, head + "Nothing was changed.");
  }
}

LONG ReportReadOnly(const std::filesystem::path& file, std::string_view why, std::string_view fix) {
  return NoteFailure(ERROR_ACCESS_DENIED, "The registry hive file " + file.string() + " is read-only " +
                                              std::string(why) + ", so nothing was written to it. " + std::string(fix) +
                                              ".");
}

std::string CheckIntegrity(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  std::string problem;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const std::string line = text ? text : "";
      if (line == "ok") continue;
      if (!problem.empty()) problem += "; ";
      problem += line;
    }
  }
  // If prepare failed, stmt is still null, which sqlite3_finalize accepts.
  sqlite3_finalize(stmt);
  // Damage can make prepare or step fail before any row arrives; then the text of the error code
  // takes the place of the rows.
  if (problem.empty() && IsDamage(rc)) problem = sqlite3_errstr(rc);
  return problem;
}

}  // namespace vek::registry::detail

namespace vek::registry {

// Success does not clear the slot, so the code is compared to keep out stale text: after a noted
// ERROR_BADDB, asking for ERROR_DISK_FULL gives an empty string.
std::string LastFailure(LONG code) {
  const detail::Failure& failure = detail::ThreadFailure();
  return failure.code == code ? failure.text : std::string();
}

}  // namespace vek::registry
