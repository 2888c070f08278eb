// A state directory whose registration is missing or damaged, as the C
// interface, iviconfig and regsvr meet it: each names the real cause, the
// file and the repair, says "not registered" only when nothing is
// registered, and writes nothing into a file known to be damaged.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/state.h"

namespace vek::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Limits {
  std::optional<rlim_t> files;      // RLIMIT_NOFILE
  std::optional<rlim_t> file_size;  // RLIMIT_FSIZE, with SIGXFSZ ignored: writes fail with EFBIG
};

// A program of the build run on `state`, its outputs joined, with a time bound.
std::string RunIn(const std::filesystem::path& state, const std::string& name, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}, Limits limits = {}) {
  const std::string program = (BuildBinDir() / name).string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);  // what the limit counts is the program's own
    ::setenv("VEK_STATE_DIR", state.c_str(), 1);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    if (limits.files) {
      const rlimit l{*limits.files, *limits.files};
      ::setrlimit(RLIMIT_NOFILE, &l);
    }
    if (limits.file_size) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit l{*limits.file_size, *limits.file_size};
      ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  pollfd fd{out[0], POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      text += "\n[did not end in time]";
      break;
    }
    if (::poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

std::vector<std::string> Modules() {
  std::vector<std::string> modules;
  for (const char* m : {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so", "libquvek_64.so"})
    modules.push_back((BuildLibDir() / m).string());
  return modules;
}

std::string Sql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    const auto collect = [](void* out, int columns, char** values, char**) {
      for (int i = 0; i < columns; ++i) *static_cast<std::string*>(out) += values[i] ? values[i] : "";
      return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), collect, &answer, &error) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (error ? error : "?");
      sqlite3_free(error);
    }
  }
  sqlite3_close_v2(db);
  return answer;
}

// The key table's index of names swapped for an empty one of a table of the
// same shape: every lookup by name then finds nothing, and the file is
// otherwise whole (as a damaged index can leave it).
void EmptyTheNameIndex(const std::filesystem::path& hive) {
  Sql(hive,
      "CREATE TABLE shadow(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
      " fold BLOB NOT NULL, UNIQUE(parent, fold));"
      "PRAGMA wal_checkpoint(TRUNCATE);");
  const std::string own = Sql(hive, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_keys_1'");
  const std::string shadow = Sql(hive, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_shadow_1'");
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(shadow.empty());
  Sql(hive,
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET rootpage = " +
          shadow +
          " WHERE name = 'sqlite_autoindex_keys_1';"
          "UPDATE sqlite_master SET rootpage = " +
          own + " WHERE name = 'sqlite_autoindex_shadow_1';");
}

class DamagedStateTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { Remove(); }
  void Fresh() {
    state_ = MakeTempDir("damaged-state");
    hive_ = state_ / "registry" / "HKLM.db";
  }
  void Remove() {
    std::error_code ec;
    std::filesystem::remove_all(state_, ec);
  }
  void Register() {
    const std::string said = RunIn(state_, "regsvr", Modules());
    ASSERT_THAT(said, Not(HasSubstr("failed"))) << said;
  }
  std::filesystem::path state_;
  std::filesystem::path hive_;
};

void ExpectSays(const std::string& program, const std::string& said, const std::vector<std::string>& parts) {
  SCOPED_TRACE(program);
  for (const std::string& part : parts) EXPECT_THAT(said, HasSubstr(part));
  EXPECT_THAT(said, Not(HasSubstr("is not registered")));
  EXPECT_THAT(said, Not(HasSubstr("not installed")));
  EXPECT_THAT(said, Not(HasSubstr("IviConfigServer.DLL")));
}

TEST_F(DamagedStateTest, ADamagedRegistryIsNamedWithItsRepairByEveryProgram) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& hive)> damage;
    std::vector<std::string> says;  // besides the file's path
  };
  const Case cases[] = {
      {"bytes overwritten: not a database",
       [](const std::filesystem::path& hive) {
         std::filesystem::remove(hive.string() + "-wal");
         std::filesystem::remove(hive.string() + "-shm");
         std::ofstream(hive, std::ios::trunc) << std::string(8192, 'x');
       },
       {"is damaged: file is not a database", "move it aside", "mv '"}},
      {"a directory",
       [](const std::filesystem::path& hive) {
         std::filesystem::remove(hive);
         std::filesystem::create_directory(hive);
       },
       {"is damaged: it is a directory, not a database file", "move it aside"}},
      {"a loop of symbolic links",
       [](const std::filesystem::path& hive) {
         std::filesystem::remove(hive);
         std::filesystem::create_symlink(hive.filename(), hive);
       },
       {"is damaged: it is a loop of symbolic links", "move it aside"}},
      {"an index that finds nothing",
       [](const std::filesystem::path& hive) { EmptyTheNameIndex(hive); },
       {"is damaged: its index does not agree with its rows", "move it aside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Remove();
    Fresh();
    Register();
    const std::string keys_before = Sql(hive_, "SELECT count(*) FROM keys NOT INDEXED");
    c.damage(hive_);
    std::vector<std::string> says = c.says;
    says.push_back(hive_.string());
    ExpectSays("quvek_init", RunIn(state_, "quvek_open", {}), says);
    ExpectSays("iviconfig list", RunIn(state_, "iviconfig", {"list"}), says);
    ExpectSays("iviconfig add", RunIn(state_, "iviconfig", {"add", "Load2", "TCPIP0::127.0.0.1::1::SOCKET"}), says);
    ExpectSays("regsvr", RunIn(state_, "regsvr", Modules()), says);
    // Registering again wrote nothing into the damaged file.
    std::error_code ec;
    if (std::filesystem::is_regular_file(hive_, ec) && std::filesystem::file_size(hive_, ec) > 8192) {
      EXPECT_EQ(Sql(hive_, "SELECT count(*) FROM keys NOT INDEXED"), keys_before);
    }
  }
}

// Failures of the system, not of the file: each says its cause and what to do.
TEST_F(DamagedStateTest, ARegistryThatCannotBeWrittenSaysWhyAndWhatToDo) {
  Register();
  {
    SCOPED_TRACE("machine hive read-only by setting");
    const std::string said = RunIn(state_, "regsvr", Modules(), {"VEK_REGISTRY_HKLM_READONLY=1"});
    ExpectSays("regsvr", said,
               {hive_.string(), "is read-only because VEK_REGISTRY_HKLM_READONLY=1 is set",
                "Unset VEK_REGISTRY_HKLM_READONLY"});
  }
  {
    // Where the descriptors run out depends on what the loader and the
    // runtime open first: each limit up to the one that lets the program
    // through is tried, and none may call the driver not registered.
    SCOPED_TRACE("descriptors used up");
    std::string named;
    for (rlim_t files = 4; files <= 16 && named.empty(); ++files) {
      const std::string said = RunIn(state_, "quvek_open", {}, {}, Limits{.files = files, .file_size = std::nullopt});
      EXPECT_THAT(said, Not(HasSubstr("is not registered"))) << files << " descriptors";
      if (said.find("Too many open files") != std::string::npos && said.find(hive_.string()) != std::string::npos)
        named = said;
    }
    ExpectSays("quvek_init", named, {hive_.string(), "Too many open files", "ulimit -n"});
  }
  {
    SCOPED_TRACE("no room to write (file-size limit stands in for a full disk)");
    const std::filesystem::path fresh = MakeTempDir("full-state");
    const std::string said = RunIn(fresh, "regsvr", Modules(), {}, Limits{.files = std::nullopt, .file_size = 4096});
    ExpectSays("regsvr", said, {(fresh / "registry").string(), "File too large", "Free space on the disk"});
    std::filesystem::remove_all(fresh);
  }
}

// A damaged configuration store: opening a logical name, listing, adding and
// registering each name the file, what is wrong and how to repair it.
TEST_F(DamagedStateTest, ADamagedStoreIsNamedWithItsRepair) {
  Register();
  const std::filesystem::path store = state_ / "ivi" / "IviConfigurationStore.xml";
  ASSERT_THAT(RunIn(state_, "iviconfig", {"add", "Load1", "TCPIP0::127.0.0.1::1::SOCKET"}), HasSubstr("Added"));
  std::ofstream(store, std::ios::trunc) << "<IviConfigurationStore formatVersion=\"1\"><SoftwareModules>";
  const std::vector<std::string> says = {"The configuration store file \"" + store.string() + "\" is damaged",
                                         "move it aside (mv '" + store.string() + "'",
                                         "the driver registers itself in a new store"};
  const std::string opened = RunIn(state_, "quvek_open", {"Load1"});
  ExpectSays("quvek_init Load1", opened, says);
  EXPECT_THAT(opened, HasSubstr("so the name was not looked up as a logical name"));
  ExpectSays("iviconfig list", RunIn(state_, "iviconfig", {"list"}), says);
  ExpectSays("regsvr", RunIn(state_, "regsvr", Modules()), says);
}

// Two logical names (or hardware assets) of one name: refused naming the
// duplicate, and an unrelated add does not drop one of them.
TEST_F(DamagedStateTest, AStoreWithTwoEntriesOfOneNameIsRefusedNamingThem) {
  Register();
  const std::filesystem::path store = state_ / "ivi" / "IviConfigurationStore.xml";
  ASSERT_THAT(RunIn(state_, "iviconfig", {"add", "Load1", "TCPIP0::127.0.0.1::1::SOCKET"}), HasSubstr("Added"));
  std::string text;
  {
    std::ifstream in(store, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const char* kind : {"LogicalName", "HardwareAsset"}) {
    SCOPED_TRACE(kind);
    const std::string open = std::string("<") + kind + " name=\"Load1\"";
    const std::size_t start = text.find(open);
    ASSERT_NE(start, std::string::npos) << text;
    const std::string close = std::string("</") + kind + ">";
    std::size_t end = text.find(close, start);
    end = end == std::string::npos ? text.find("/>", start) + 2 : end + close.size();
    std::string doubled = text;
    doubled.insert(end, text.substr(start, end - start));
    std::ofstream(store, std::ios::binary | std::ios::trunc) << doubled;
    const std::vector<std::string> says = {
        "is damaged: it holds two <" + std::string(kind) + " name=\"Load1\"> entries", "remove or rename one of them"};
    ExpectSays("iviconfig list", RunIn(state_, "iviconfig", {"list"}), says);
    ExpectSays("iviconfig add", RunIn(state_, "iviconfig", {"add", "Load2", "TCPIP0::127.0.0.1::2::SOCKET"}), says);
    std::ifstream in(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), doubled)
        << "the file stays as it was";
  }
}

// A reference to U+0000 would cut the text it stands in, bytes that are not
// UTF-8 would become U+FFFD: the store is refused naming the place, and an
// unrelated add does not write the changed text back.
TEST_F(DamagedStateTest, AStoreTextTheReaderCannotTakeWholeIsRefused) {
  Register();
  const std::filesystem::path store = state_ / "ivi" / "IviConfigurationStore.xml";
  ASSERT_THAT(RunIn(state_, "iviconfig", {"add", "Load1", "TCPIP0::127.0.0.1::1::SOCKET", "--description", "abcdef"}),
              HasSubstr("Added"));
  std::string text;
  {
    std::ifstream in(store, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string clean = "description=\"abcdef\"";
  ASSERT_NE(text.find(clean), std::string::npos);
  const struct {
    const char* what;
    std::string to;
    std::string says;
  } cases[] = {
      {"a reference to U+0000", "description=\"ab&#0;cdef\"",
       "the character reference &#0; stands for U+0000, which no document can hold"},
      {"bytes that are not UTF-8", "description=\"ab\xC3(cdef\"", "bytes that are not UTF-8 text (0xC3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = text;
    changed.replace(changed.find(clean), clean.size(), c.to);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << changed;
    const std::vector<std::string> says = {
        "The configuration store file \"" + store.string() + "\" is damaged: " + c.says, "move it aside"};
    ExpectSays("iviconfig list", RunIn(state_, "iviconfig", {"list"}), says);
    ExpectSays("iviconfig add", RunIn(state_, "iviconfig", {"add", "Load2", "TCPIP0::127.0.0.1::2::SOCKET"}), says);
    std::ifstream in(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), changed);
  }
}

TEST_F(DamagedStateTest, NothingRegisteredIsCalledSo) {
  std::filesystem::create_directories(state_);
  EXPECT_THAT(RunIn(state_, "quvek_open", {}),
              HasSubstr("is not registered in the state directory " + state_.string()));
  EXPECT_THAT(RunIn(state_, "iviconfig", {"list"}), HasSubstr("The configuration store is not installed"));
}

}  // namespace
}  // namespace vek::test
