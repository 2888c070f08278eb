// Hive files that were edited or damaged: every operation ends, with
// ERROR_BADDB and a message that names the file and how to repair it, and
// nothing is deleted on the strength of a broken tree.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "registry_fixture.h"
#include "testsupport/child_process.h"
#include "sys/state.h"

namespace vek::test {
namespace {

constexpr LONG kBadDb = 1009;  // ERROR_BADDB

// A key name as a SQL blob literal (the hive stores UTF-16LE).
std::string NameLiteral(std::u16string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "x'";
  for (char16_t c : name) {
    for (unsigned byte : {c & 0xFFu, static_cast<unsigned>(c >> 8)}) {
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 15]);
    }
  }
  return text + "'";
}

// Runs statements on a connection of the test's own, as an editing tool would.
std::string Sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    const auto collect = [](void* out, int columns, char** values, char**) {
      for (int i = 0; i < columns; ++i) *static_cast<std::string*>(out) += values[i] ? values[i] : "";
      return 0;
    };
    if (sqlite3_exec(db, sql.c_str(), collect, &answer, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
      sqlite3_free(error);
    }
  }
  sqlite3_close_v2(db);
  return answer;
}

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `call` in a child whose error output goes to `log`, so that a walk
// that never ends fails the test instead of hanging it. The child's status:
// 0 for ERROR_BADDB, 1 for success, 2 for any other error.
int ResultInChild(const std::function<LONG()>& call, const std::filesystem::path& log) {
  const pid_t child = ForkChild(
      [&] {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) return 3;
        const LONG rc = call();
        return rc == kBadDb ? 0 : (rc == ERROR_SUCCESS ? 1 : 2);
      },
      20);
  return WaitChild(child, std::chrono::seconds(20));
}

void ExpectRepairNamed(const std::filesystem::path& log, const std::filesystem::path& hive) {
  const std::string said = ReadText(log);
  EXPECT_NE(said.find(hive.string()), std::string::npos) << said;
  EXPECT_NE(said.find("mv '" + hive.string() + "' '" + hive.string() + ".damaged'"), std::string::npos) << said;
}

using DamagedFile = RegistryTest;

TEST_F(DamagedFile, ATreeWithACycleIsNotDeletedAndSaysWhy) {
  struct Case {
    const char* what;
    std::string edit;
    bool through_handle;  // else by path from the hive's root
  } cases[] = {
      {"the root's parent is a key below it",
       "UPDATE keys SET parent = (SELECT id FROM keys WHERE name = " + NameLiteral(u"Inner") + ") WHERE id = 1", false},
      {"a key that is its own parent", "UPDATE keys SET parent = id WHERE name = " + NameLiteral(u"Loop"), true},
      {"two keys that are each other's parent",
       "UPDATE keys SET parent = (SELECT id FROM keys WHERE name = " + NameLiteral(u"Inner") +
           ") WHERE name = " + NameLiteral(u"Loop"),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedStateDir state;
    const std::filesystem::path hive = sys::RegistryHivePath("HKCU");
    Key loop = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Loop");
    Key inner = Create(loop.get(), u"Inner");
    ASSERT_EQ(SetDword(inner.get(), u"Kept", 1), ERROR_SUCCESS);
    const std::string keys_before = Sql(hive, "SELECT count(*) FROM keys");
    Sql(hive, c.edit);
    const std::filesystem::path log = state.path() / "stderr.txt";
    const HKEY start = c.through_handle ? loop.get() : HKEY_CURRENT_USER;
    const char16_t* sub_key = c.through_handle ? nullptr : u"Software";
    EXPECT_EQ(ResultInChild([&] { return RegDeleteTreeW(start, sub_key); }, log), 0);
    ExpectRepairNamed(log, hive);
    EXPECT_EQ(Sql(hive, "SELECT count(*) FROM keys"), keys_before);
    EXPECT_EQ(Sql(hive, "SELECT count(*) FROM vals"), "1");
  }
}

// A file the registry wrote, then damaged outside it: a page of the index
// of key names overwritten, or the whole file replaced by something else.
TEST_F(DamagedFile, ADamagedFileEndsEveryCallWithAnErrorNamingIt) {
  const auto write_keys = [] {
    Key quelmor = Create(HKEY_CURRENT_USER, u"Software\\Quelmor");
    for (int i = 0; i < 300; ++i) {
      const std::string name = "Key" + std::to_string(i);
      Key key = Create(quelmor.get(), std::u16string(name.begin(), name.end()).c_str());
      if (SetDword(key.get(), u"Value", static_cast<DWORD>(i)) != ERROR_SUCCESS) return 1;
    }
    return 0;
  };
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  } cases[] = {
      {"a page of the name index overwritten",
       [](const std::filesystem::path& hive) {
         Sql(hive, "PRAGMA wal_checkpoint(TRUNCATE)");
         const long page = std::stol(Sql(hive, "PRAGMA page_size"));
         const long root = std::stol(
             Sql(hive, "SELECT rootpage FROM sqlite_master WHERE tbl_name = 'keys' AND type = 'index'"));
         const std::string garbage(static_cast<std::size_t>(page), '\xA5');
         const int fd = open(hive.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(pwrite(fd, garbage.data(), garbage.size(), (root - 1) * page), page);
         close(fd);
       }},
      {"not a database", [](const std::filesystem::path& hive) {
         std::filesystem::remove(hive.string() + "-wal");
         std::filesystem::remove(hive.string() + "-shm");
         std::ofstream(hive, std::ios::trunc) << std::string(8192, 'x');
       }},
  };
  const struct {
    const char* what;
    std::function<LONG()> call;
  } calls[] = {
      {"open", [] { Key key; return Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\Key7", &key); }},
      {"delete tree", [] { return RegDeleteTreeW(HKEY_CURRENT_USER, u"Software"); }},
      {"create", [] { Key key; return RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quelmor\\New", 0, nullptr, 0,
                                                       KEY_ALL_ACCESS, nullptr, key.out(), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedStateDir state;
    const std::filesystem::path hive = sys::RegistryHivePath("HKCU");
    ASSERT_EQ(WaitChild(ForkChild(write_keys)), 0);
    c.damage(hive);
    for (const auto& call : calls) {
      SCOPED_TRACE(call.what);
      const std::filesystem::path log = state.path() / "stderr.txt";
      EXPECT_EQ(ResultInChild(call.call, log), 0);
      ExpectRepairNamed(log, hive);
    }
  }
}

// An index of key names that is whole but belongs to other rows (as a
// damaged file can have it): deleting a tree must not take keys of another
// tree that the index names below it (SQLite notices when it cannot find a
// deleted row's index entry; the deletion is then undone whole).
TEST_F(DamagedFile, AnIndexThatDisagreesWithTheKeysDeletesNothing) {
  const std::filesystem::path hive = sys::RegistryHivePath("HKCU");
  ASSERT_EQ(WaitChild(ForkChild([] {
              Key sub = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Doomed\\Sub");
              Key kept = Create(HKEY_CURRENT_USER, u"Software\\Other\\Kept");
              return SetDword(kept.get(), u"Value", 7) == ERROR_SUCCESS ? 0 : 1;
            })),
            0);
  const std::string id_of_doomed = "(SELECT id FROM keys WHERE name = " + NameLiteral(u"Doomed") + ")";
  // A second table like the keys, where Kept sits below Doomed; its index
  // then stands in for the keys' own.
  Sql(hive,
      "CREATE TABLE shadow(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
      " fold BLOB NOT NULL, UNIQUE(parent, fold));"
      "INSERT INTO shadow SELECT * FROM keys;"
      "UPDATE shadow SET parent = " + id_of_doomed + " WHERE name = " + NameLiteral(u"Kept") + ";"
      "PRAGMA wal_checkpoint(TRUNCATE);");
  const std::string own = Sql(hive, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_keys_1'");
  const std::string shadow = Sql(hive, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_shadow_1'");
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(shadow.empty());
  Sql(hive, "PRAGMA writable_schema = ON;"
            "UPDATE sqlite_master SET rootpage = " + shadow + " WHERE name = 'sqlite_autoindex_keys_1';"
            "UPDATE sqlite_master SET rootpage = " + own + " WHERE name = 'sqlite_autoindex_shadow_1';");
  const std::filesystem::path log = state_.path() / "stderr.txt";
  EXPECT_EQ(ResultInChild([] { return RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quelmor\\Doomed"); }, log), 0);
  ExpectRepairNamed(log, hive);
  EXPECT_EQ(Sql(hive, "SELECT count(*) FROM keys WHERE name = " + NameLiteral(u"Kept")), "1");
  EXPECT_EQ(Sql(hive, "SELECT count(*) FROM vals"), "1");
}

}  // namespace
}  // namespace vek::test
