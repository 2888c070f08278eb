// The master store shared by processes that save it at the same time, and
// saves that die half way: nothing another process added is lost, a save
// that cannot get the store's lock changes nothing, and a killed save leaves
// the old file whole and no litter after the next save.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config_fixture.h"
#include "sys/file_lock.h"
#include "sys/state.h"
#include "testsupport/save_faults.h"
#include "testsupport/state.h"

extern char** environ;

namespace vek::ivi::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Starts a built program with extra environment entries; its output goes to
// `log` (or nowhere).
pid_t Start(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& extra_env = {}, const std::string& log = "/dev/null") {
  const std::string path = (vek::test::BuildBinDir() / program).string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const auto& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit status of a program run to its end; -1 when it did not exit.
int RunToEnd(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& extra_env = {}, const std::string& log = "/dev/null") {
  const pid_t pid = Start(program, args, extra_env, log);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class StoreSharing : public ConfigStoreTest {
 protected:
  fs::path Master() const { return vek::sys::ConfigStorePath(); }

  std::set<std::string> LogicalNames() {
    auto store = NewStore();
    Bstr master;
    store->get_MasterLocation(master.GetAddressOf());
    EXPECT_EQ(store->Deserialize(master), S_OK) << FailureOf(E_FAIL).description;
    ComPtr<IIviLogicalNames> names;
    store->get_LogicalNames(names.ReleaseAndGetAddressOf());
    LONG count = 0;
    names->get_Count(&count);
    std::set<std::string> result;
    for (LONG i = 1; i <= count; ++i) {
      ComPtr<IIviLogicalName> name;
      names->get_Item(Variant::Long(i), name.ReleaseAndGetAddressOf());
      Bstr text;
      name->get_Name(text.GetAddressOf());
      result.insert(text.Utf8());
    }
    return result;
  }

  bool HasModule(const char16_t* name) {
    auto store = NewStore();
    Bstr master;
    store->get_MasterLocation(master.GetAddressOf());
    if (FAILED(store->Deserialize(master))) return false;
    ComPtr<IIviSoftwareModules> modules;
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    ComPtr<IIviSoftwareModule> module;
    const bool found = SUCCEEDED(modules->get_Item(Variant::String(name), module.ReleaseAndGetAddressOf()));
    vek::com::TakeErrorInfo();
    return found;
  }

  // Temporary files of saves beside the store.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Master().parent_path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".IviConfigurationStore.xml.", 0) == 0) found.push_back(name);
    }
    return found;
  }

  // Adds `count` names "<prefix><i>" one iviconfig run after the other; the
  // number of runs that failed.
  static int AddNames(const std::string& prefix, int count) {
    int failed = 0;
    for (int i = 0; i < count; ++i)
      if (RunToEnd("iviconfig", {"add", prefix + std::to_string(i), "GPIB0::1::INSTR"}) != 0) ++failed;
    return failed;
  }
};

// Two store objects loaded from the master store at the same time, as two
// processes would hold them: each save keeps what the other saved since.
TEST_F(StoreSharing, ASaveKeepsWhatOthersSavedSinceItsLoad) {
  auto add_asset = [&](IIviConfigStore* store, const char16_t* name, const char16_t* resource) {
    ComPtr<IIviHardwareAssets> assets;
    store->get_HardwareAssets(assets.ReleaseAndGetAddressOf());
    auto asset = Create<IIviHardwareAsset>(CLSID_IviHardwareAsset);
    asset->put_Name(B(name));
    asset->put_IOResourceDescriptor(B(resource));
    return assets->Add(asset.Get());
  };
  auto load = [&] {
    auto store = NewStore();
    EXPECT_EQ(store->Deserialize(Bstr(vek::com::Utf8ToUtf16(Master().string()))), S_OK);
    return store;
  };
  const Bstr master(vek::com::Utf8ToUtf16(Master().string()));
  {
    auto first = NewStore();
    ASSERT_EQ(add_asset(first.Get(), u"Gone", u"GPIB0::1::INSTR"), S_OK);
    ASSERT_EQ(add_asset(first.Get(), u"Kept", u"GPIB0::2::INSTR"), S_OK);
    ASSERT_EQ(first->Serialize(master), S_OK);
  }
  auto one = load();
  auto other = load();
  ComPtr<IIviHardwareAssets> assets;
  one->get_HardwareAssets(assets.ReleaseAndGetAddressOf());
  ASSERT_EQ(assets->Remove(Variant::String(u"Gone")), S_OK);
  ASSERT_EQ(one->Serialize(master), S_OK);
  ASSERT_EQ(add_asset(other.Get(), u"New", u"GPIB0::3::INSTR"), S_OK);
  ASSERT_EQ(other->Serialize(master), S_OK);  // does not bring "Gone" back
  const std::string dump = Dump(load().Get());
  EXPECT_THAT(dump, HasSubstr("asset \"Kept\""));
  EXPECT_THAT(dump, HasSubstr("asset \"New\""));
  EXPECT_THAT(dump, ::testing::Not(HasSubstr("asset \"Gone\"")));

  // Both adding the same name, each with its own content: the later save
  // fails and changes nothing.
  auto third = load();
  ASSERT_EQ(add_asset(one.Get(), u"Twice", u"GPIB0::4::INSTR"), S_OK);
  ASSERT_EQ(add_asset(third.Get(), u"Twice", u"GPIB0::5::INSTR"), S_OK);
  ASSERT_EQ(one->Serialize(master), S_OK);
  const std::string before = ReadFile(Master().string());
  Failure failure = FailureOf(third->Serialize(master));
  EXPECT_EQ(failure.hr, E_IVICONFIG_DUPLICATE_NAME);
  EXPECT_THAT(failure.description, HasSubstr("got a HardwareAsset \"Twice\" from another process"));
  EXPECT_EQ(ReadFile(Master().string()), before);
}

TEST_F(StoreSharing, ThreeProcessesAddingAtOnceKeepEveryName) {
  int failed[3] = {};
  std::vector<std::thread> adders;
  for (int t = 0; t < 3; ++t)
    adders.emplace_back([t, &failed] { failed[t] = AddNames("P" + std::to_string(t) + "_", 30); });
  for (auto& adder : adders) adder.join();
  EXPECT_EQ(failed[0] + failed[1] + failed[2], 0);

  const std::set<std::string> names = LogicalNames();  // the store parses
  EXPECT_EQ(names.size(), 90u);
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 30; ++i) EXPECT_EQ(names.count("P" + std::to_string(t) + "_" + std::to_string(i)), 1u);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(StoreSharing, AddsRacingTheDriversRegistrationKeepBoth) {
  const std::string lib = vek::test::BuildLibDir().string();
  ASSERT_EQ(RunToEnd("regsvr", {lib + "/vek_visa.so"}), 0);
  int register_failures = 0;
  std::thread registrar([&] {
    for (int i = 0; i < 10; ++i)
      if (RunToEnd("regsvr", {lib + "/QuelmorVek.so"}) != 0) ++register_failures;
  });
  const int add_failures = AddNames("Bench", 30);
  registrar.join();
  EXPECT_EQ(add_failures, 0);
  EXPECT_EQ(register_failures, 0);
  EXPECT_EQ(LogicalNames().size(), 30u);
  EXPECT_TRUE(HasModule(u"QuelmorVek"));
}

TEST_F(StoreSharing, ASaveThatCannotGetTheLockSaysSoAndChangesNothing) {
  ASSERT_EQ(AddNames("Kept", 1), 0);
  const std::string before = ReadFile(Master().string());
  const fs::path log = Master().parent_path() / "add.log";
  {
    fs::path lock_file = Master();
    lock_file += ".lock";
    vek::sys::FileLock held(lock_file, std::chrono::milliseconds(0));
    EXPECT_EQ(RunToEnd("iviconfig", {"add", "Late", "GPIB0::2::INSTR"}, {"VEK_LOCK_TIMEOUT_MS=100"}, log.string()), 1);
  }
  EXPECT_THAT(ReadFile(log.string()), HasSubstr("is being saved by another process"));
  EXPECT_THAT(ReadFile(log.string()), HasSubstr("nothing was changed"));
  EXPECT_EQ(ReadFile(Master().string()), before);
}

// The master store in a folder every user may write: a second user's save
// follows the first's, and the first user saves again after it.
TEST_F(StoreSharing, ASecondUserSavesAfterTheFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs a privileged test";
  constexpr uid_t kOther = 65534;
  const fs::path state = vek::sys::StateDir();
  for (const auto& entry : fs::recursive_directory_iterator(state))
    fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(state, fs::perms::all, fs::perm_options::add);
  // The lock file as an earlier version made it: its owner's alone.
  fs::create_directories(Master().parent_path());
  fs::path lock_file = Master();
  lock_file += ".lock";
  ::close(::open(lock_file.c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(::chmod(lock_file.c_str(), 0600), 0);
  ASSERT_EQ(AddNames("First", 1), 0);
  fs::permissions(Master().parent_path(), fs::perms::all, fs::perm_options::add);

  const std::string program = (vek::test::BuildBinDir() / "iviconfig").string();
  const fs::path log = state / "second.log";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0 ||
        ::setgroups(0, nullptr) != 0 || ::setresgid(kOther, kOther, kOther) != 0 ||
        ::setresuid(kOther, kOther, kOther) != 0)
      ::_exit(126);
    ::execl(program.c_str(), program.c_str(), "add", "Second", "GPIB0::2::INSTR", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(log.string());
  struct stat st {};
  ASSERT_EQ(::stat(Master().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther) << "the second user wrote the store";

  ASSERT_EQ(AddNames("Third", 1), 0);
  EXPECT_EQ(LogicalNames(), (std::set<std::string>{"First0", "Second", "Third0"}));
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

// A save stopped at a known point (the saving process stops itself there; the
// test waits for that and kills it), then a normal save.
TEST_F(StoreSharing, AKilledSaveLeavesTheOldFileWholeAndTheNextSaveRemovesItsLitter) {
  ASSERT_EQ(AddNames("Kept", 1), 0);
  const std::string before = ReadFile(Master().string());
  // What a killed save of an earlier version left (it named its files so).
  WriteFile((Master().parent_path() / ".IviConfigurationStore.xml.a1B2c3").string(), "<IviConfig");
  const Bstr master(vek::com::Utf8ToUtf16(Master().string()));
  for (const char* stage : {"half", "named"}) {
    SCOPED_TRACE(stage);
    auto store = NewStore();
    ASSERT_EQ(store->Deserialize(master), S_OK);
    ComPtr<IIviHardwareAssets> assets;
    store->get_HardwareAssets(assets.ReleaseAndGetAddressOf());
    auto asset = Create<IIviHardwareAsset>(CLSID_IviHardwareAsset);
    asset->put_Name(B(u"Killed"));
    asset->put_IOResourceDescriptor(B(u"GPIB0::2::INSTR"));
    ASSERT_EQ(assets->Add(asset.Get()), S_OK);
    const pid_t pid = fork();
    if (pid == 0) {
      const vek::test::ScopedSaveFault stop(stage, vek::test::ScopedSaveFault::kStop);
      _exit(store->Serialize(master) == S_OK ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the save did not reach its stop";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_EQ(ReadFile(Master().string()), before);
  }
  EXPECT_EQ(LogicalNames(), (std::set<std::string>{"Kept0"}));

  ASSERT_EQ(AddNames("After", 1), 0);
  EXPECT_EQ(LogicalNames(), (std::set<std::string>{"Kept0", "After0"}));
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace vek::ivi::test
