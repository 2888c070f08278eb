// Every committed change is seen by a running process at its next read,
// whoever wrote it: a process that wrote through SQLite itself (as another
// version of this library or a tool would) and was killed right after its
// commit, a second connection inside this process, and a state directory
// removed and made again under the running process.
#include <signal.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "registry_fixture.h"
#include "testsupport/child_process.h"
#include "sys/state.h"

namespace vek::test {
namespace {

using ForeignWriters = RegistryTest;

// A value or key name as the hive stores it: UTF-16LE bytes.
std::string StoredName(std::u16string_view name) {
  std::string bytes;
  for (char16_t c : name) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Runs `sql` with the blobs bound in order on a connection of its own.
bool WriteThroughSqlite(const std::filesystem::path& file, const char* sql,
                        std::initializer_list<std::string> blobs) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  ok = ok && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK;
  int index = 1;
  for (const std::string& blob : blobs)
    ok = ok && sqlite3_bind_blob(stmt, index++, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT) == SQLITE_OK;
  ok = ok && sqlite3_step(stmt) == SQLITE_DONE && sqlite3_changes(db) > 0;
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return ok;
}

std::string DwordBytes(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }

// The writer ends without any step after its commit.
std::function<int()> KilledAfter(std::function<bool()> commit) {
  return [commit] {
    if (!commit()) return 1;
    raise(SIGKILL);
    return 2;
  };
}

TEST_F(ForeignWriters, EveryCommittedChangeIsSeenAtTheNextRead) {
  const char16_t* path = u"Software\\Quelmor\\QuelmorVek\\Foreign";
  const std::filesystem::path hive = sys::RegistryHivePath("HKCU");
  const std::filesystem::path state = sys::StateDir();
  Key key = Create(HKEY_CURRENT_USER, path);
  ASSERT_EQ(SetDword(key.get(), u"Changed", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), u"Removed", 2), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), u"Local", 3), ERROR_SUCCESS);
  const auto read_through_path = [&](const char16_t* name) -> std::optional<DWORD> {
    Key opened;
    if (Open(HKEY_CURRENT_USER, path, &opened, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
    auto value = Read(opened.get(), name);
    if (!value || value->bytes.size() != 4) return std::nullopt;
    DWORD number = 0;
    std::memcpy(&number, value->bytes.data(), 4);
    return number;
  };
  const int killed = 128 + SIGKILL;
  struct Step {
    const char* what;
    std::function<int()> writer;  // in a child process; null: in this one
    std::function<bool()> here;
    int status;
    std::function<void()> check;
  } steps[] = {
      {"a value changed through SQLite, writer killed after its commit",
       KilledAfter([&] {
         return WriteThroughSqlite(hive, "UPDATE vals SET data = ?2 WHERE name = ?1",
                                   {StoredName(u"Changed"), DwordBytes(10)});
       }),
       nullptr, killed,
       [&] {
         EXPECT_EQ(read_through_path(u"Changed"), 10u);
         auto through_handle = Read(key.get(), u"Changed");
         ASSERT_TRUE(through_handle);
         EXPECT_EQ(through_handle->bytes[0], 10);
       }},
      {"a value deleted through SQLite, writer killed after its commit",
       KilledAfter([&] { return WriteThroughSqlite(hive, "DELETE FROM vals WHERE name = ?1", {StoredName(u"Removed")}); }),
       nullptr, killed,
       [&] {
         EXPECT_EQ(read_through_path(u"Removed"), std::nullopt);
         EXPECT_EQ(Query(key.get(), u"Removed"), ERROR_FILE_NOT_FOUND);
       }},
      {"a value changed by a second connection of this process", nullptr,
       [&] {
         return WriteThroughSqlite(hive, "UPDATE vals SET data = ?2 WHERE name = ?1",
                                   {StoredName(u"Local"), DwordBytes(30)});
       },
       0, [&] { EXPECT_EQ(read_through_path(u"Local"), 30u); }},
      {"the state directory removed and made again",
       [&] {
         std::error_code ec;
         std::filesystem::remove_all(state, ec);
         if (ec || !std::filesystem::create_directories(state, ec)) return 1;
         Key again;
         if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, again.out(), nullptr) !=
             ERROR_SUCCESS)
           return 2;
         return SetDword(again.get(), u"Changed", 40) == ERROR_SUCCESS ? 0 : 3;
       },
       nullptr, 0,
       [&] {
         EXPECT_EQ(read_through_path(u"Changed"), 40u);
         EXPECT_EQ(read_through_path(u"Local"), std::nullopt);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Read everything first, so that what is checked could come from memory.
    for (const char16_t* name : {u"Changed", u"Removed", u"Local"}) {
      Read(key.get(), name);
      read_through_path(name);
    }
    if (step.writer)
      ASSERT_EQ(WaitChild(ForkChild(step.writer)), step.status);
    else
      ASSERT_TRUE(step.here());
    step.check();
  }
}

}  // namespace
}  // namespace vek::test
