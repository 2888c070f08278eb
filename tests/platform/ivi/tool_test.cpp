// The iviconfig tool: a user gives an instrument a logical name with its
// session settings, lists the store and takes the name away again.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "config_fixture.h"
#include "sys/state.h"
#include "testsupport/state.h"

namespace vek::ivi::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A status of -1 means there is no exit status: the pipe could not be made, or the child was ended
// by a signal.
struct RunResult {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the tool with a time bound; the child inherits the test's state directory.
// With stdout_only, what it writes to standard error is dropped.
RunResult RunTool(const std::vector<std::string>& args, bool stdout_only = false) {
  const std::string program = (vek::test::BuildBinDir() / "iviconfig").string();
  // The pointers borrow from program and args, which outlive the exec. The vector is filled before
  // the fork, so the child has nothing left to allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    if (stdout_only) {
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
    } else {
      dup2(pipe_fds[1], 2);
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails, so a tool that was not built shows as status 127. _exit skips
    // the exit handlers and buffered output the child copied from the test process.
    _exit(127);
  }
  // The parent has to give up its own write end, or read would never report the end of the output.
  close(pipe_fds[1]);
  RunResult result;
  // One deadline for the whole run: a tool that keeps printing does not gain time with each read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "iviconfig did not finish in time";
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // again and a spent deadline kills the child.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    // Zero is the normal way out: the write ends are closed, as they are once the tool has exited.
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  // Also collects a child killed at the deadline; that one did not exit by itself, so its status
  // becomes -1.
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class IviConfigTool : public ConfigStoreTest {
 protected:
  // Each call reads the file into a new store, so a test sees what the tool's process saved; a
  // store loaded before the run would still hold the old content.
  ComPtr<IIviConfigStore> LoadMaster() {
    auto store = NewStore();
    Bstr master;
    store->get_MasterLocation(master.GetAddressOf());
    EXPECT_EQ(store->Deserialize(master), S_OK);
    return store;
  }
  // Loads the present store first, so that saving keeps what is already in it. The ASSERTs leave
  // only this helper, not the test that called it.
  void RegisterDriverModule() {
    auto store = LoadMaster();
    ComPtr<IIviSoftwareModules> modules;
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    auto module = Create<IIviSoftwareModule>(CLSID_IviSoftwareModule);
    module->put_Name(B(u"QuelmorVek"));
    module->put_ProgID(B(u"QuelmorVek.QuelmorVek"));
    ASSERT_EQ(modules->Add(module.Get()), S_OK);
    Bstr master;
    store->get_MasterLocation(master.GetAddressOf());
    // Add changed only the store in memory; the tool, a process of its own, sees the module once
    // it is in the file.
    ASSERT_EQ(store->Serialize(master), S_OK);
  }
};

TEST_F(IviConfigTool, AddGivesAnInstrumentALogicalNameWithItsSettings) {
  RegisterDriverModule();
  // The options mix spellings: a space before a key, a lower-case key, and 0 for false.
  // DriverSetup stands last and takes the rest of the text, comma included, so its value is
  // "Boost(2),Model=8T" and Model is not read as an unknown option.
  RunResult add = RunTool({"add", "BenchLoad", "ASRL/dev/ttyUSB0::INSTR", "--options",
                           "Simulate=true, cache=0,DriverSetup=Boost(2),Model=8T", "--description", "left bench"});
  ASSERT_EQ(add.status, 0) << add.output;

  const std::string dump = Dump(LoadMaster().Get());
  EXPECT_THAT(dump, HasSubstr("asset \"BenchLoad\" \"\" \"ASRL/dev/ttyUSB0::INSTR\""));
  // No --module was passed, so QuelmorVek is the tool's own default.
  EXPECT_THAT(dump, HasSubstr("module \"QuelmorVek\" (joined)"));
  // The letters fit the order in which the tool lists its options: the third, F, is cache=0 and
  // the fourth, T, is Simulate=true.
  EXPECT_THAT(dump, HasSubstr("options TTFTFF \"Boost(2),Model=8T\""));
  EXPECT_THAT(dump, HasSubstr("logical \"BenchLoad\" \"left bench\"\n  session \"BenchLoad\" (joined)"));

  RunResult list = RunTool({"list"});
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_THAT(list.output, HasSubstr("BenchLoad"));
  EXPECT_THAT(list.output, HasSubstr("resource: ASRL/dev/ttyUSB0::INSTR"));
  EXPECT_THAT(list.output, HasSubstr("Simulate=true"));
  EXPECT_THAT(list.output, HasSubstr("QuelmorVek (ProgID QuelmorVek.QuelmorVek)"));

  // The resource differs but the name is taken, and that alone refuses the add. Status 1 is a
  // request the store's content rules out; mistakes in the arguments give 2.
  RunResult again = RunTool({"add", "BenchLoad", "TCPIP0::10.0.0.2::5025::SOCKET"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.output, HasSubstr("exists already"));
}

TEST_F(IviConfigTool, RemoveTakesTheNameWithItsSessionAndAsset) {
  ASSERT_EQ(RunTool({"add", "A", "TCPIP0::127.0.0.1::5025::SOCKET"}).status, 0);
  ASSERT_EQ(RunTool({"add", "B", "USB0::0x1234::0x0001::SN1::INSTR"}).status, 0);
  RunResult remove = RunTool({"remove", "A"});
  ASSERT_EQ(remove.status, 0) << remove.output;
  const std::string dump = Dump(LoadMaster().Get());
  // Add uses the one name for the logical name, the session and the asset, so a single search
  // covers all three. The quotes keep other capital As in the dump from matching.
  EXPECT_THAT(dump, Not(HasSubstr("\"A\"")));
  EXPECT_THAT(dump, HasSubstr("logical \"B\""));
  EXPECT_THAT(dump, HasSubstr("asset \"B\""));

  RunResult missing = RunTool({"remove", "A"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.output, HasSubstr("no logical name \"A\""));
}

TEST_F(IviConfigTool, WithoutTheDriverRegisteredTheSessionNamesNoModule) {
  // RegisterDriverModule is not called here. The missing module costs a warning, while the add
  // still ends with status 0.
  RunResult add = RunTool({"add", "Load", "TCPIP0::127.0.0.1::5025::SOCKET"});
  ASSERT_EQ(add.status, 0) << add.output;
  EXPECT_THAT(add.output, HasSubstr("iviconfig: warning: the software module \"QuelmorVek\" is not registered"));
}

// A mistake gets one line that names the argument and what it may be, and a
// pointer to --help; the full usage only when nothing was given.
TEST_F(IviConfigTool, BadArgumentsChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    // A part of the output. Where it ends in a newline it also fixes the end of the message, so
    // extra words after it would fail the case.
    std::string says;
  };
  const Case cases[] = {
      {{}, "usage:"},
      {{"frobnicate"}, "iviconfig: unknown command \"frobnicate\" (valid: list, add, remove)\n"},
      {{"add", "OnlyName"}, "iviconfig: add needs a logical name and a resource"},
      {{"add", "L", "R", "--options", "Speed=1"},
       "iviconfig: --options \"Speed=1\": unknown option \"Speed\" (valid: RangeCheck, QueryInstrStatus, Cache, "
       "Simulate, RecordCoercions, InterchangeCheck, DriverSetup)\n"},
      {{"add", "L", "R", "--options", "Cache=yes"},
       "iviconfig: --options \"Cache=yes\": option \"Cache\" needs true or false, not \"yes\"\n"},
      {{"add", "L", "R", "--options", "Cache"}, "iviconfig: --options \"Cache\": option \"Cache\" has no value\n"},
      {{"add", "L", "R", "--module"}, "iviconfig: --module needs a value\n"},
      {{"add", "L", "R", "--colour", "red"},
       "iviconfig: unknown argument \"--colour\" (valid: --module, --options, --description)\n"},
      {{"remove"}, "iviconfig: remove takes one logical name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    RunResult run = RunTool(c.args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr(c.says));
    // The run without arguments prints the usage, so the checks below would be wrong for it.
    if (!c.args.empty()) {
      EXPECT_THAT(run.output, HasSubstr("Try 'iviconfig --help' for more information.\n"));
      EXPECT_THAT(run.output, Not(HasSubstr("usage:")));
      // Catches a message that gets the program's name put in front twice.
      EXPECT_THAT(run.output, Not(HasSubstr("iviconfig: iviconfig")));
    }
  }
  // The runs share one store, so one look after the loop covers them all, including the adds whose
  // name and resource were fine but whose options were not.
  EXPECT_THAT(Dump(LoadMaster().Get()), Not(HasSubstr("logical")));
}

TEST_F(IviConfigTool, HelpAndVersionGoToStandardOutput) {
  // With standard error dropped, the text found here can only have come from standard output.
  RunResult help = RunTool({"--help"}, true);
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, HasSubstr("usage:"));
  EXPECT_THAT(help.output, HasSubstr("iviconfig add <logical-name> <resource>"));
  RunResult version = RunTool({"--version"}, true);
  EXPECT_EQ(version.status, 0);
  // VEK_SUITE_VERSION has to be a string literal, as it is joined to its neighbours at compile
  // time.
  EXPECT_THAT(version.output, HasSubstr("iviconfig (Vek suite) " VEK_SUITE_VERSION "\n"));
}

// A resource the VISA library would not open is stored all the same (the
// instrument may come later), with a warning that says why.
TEST_F(IviConfigTool, WarnsOfAResourceThatWillNotOpen) {
  struct Case {
    std::string resource;
    std::string warning;  // empty: none
  };
  // Port 70000 fails as a name, while the INSTR form is a proper name that is not supported.
  // "Bench" and "Aliased" are both bare words; only the second has an entry in the alias file.
  const Case cases[] = {
      {"TCPIP0::127.0.0.1::5025::SOCKET", ""},
      {"TCPIP0::127.0.0.1::70000::SOCKET",
       "iviconfig: warning: \"TCPIP0::127.0.0.1::70000::SOCKET\" is not a resource name (port \"70000\" is out of "
       "range (1 to 65535))"},
      {"TCPIP0::192.0.2.1::INSTR",
       "iviconfig: warning: \"TCPIP0::192.0.2.1::INSTR\" will not open: the TCPIP INSTR form"},
      {"Bench", "iviconfig: warning: \"Bench\" is not a resource name"},
      {"Aliased", ""},
  };
  // The temporary stream is closed at the end of this statement, so the alias is on disk before
  // the first run.
  std::ofstream(vek::sys::VisaAliasPath()) << "Aliased = TCPIP0::127.0.0.1::5025::SOCKET\n";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    // The names run from L1 to L5, because adding a name a second time is refused.
    RunResult add = RunTool({"add", "L" + std::to_string(++n), c.resource});
    EXPECT_EQ(add.status, 0) << add.output;
    // No driver is registered here, so a warning about the module may appear in any case. The
    // check therefore looks for a warning that goes on with this resource, not for the absence of
    // warnings.
    if (c.warning.empty())
      EXPECT_THAT(add.output, Not(HasSubstr("iviconfig: warning: \"" + c.resource)));
    else
      EXPECT_THAT(add.output, HasSubstr(c.warning));
    EXPECT_THAT(add.output, HasSubstr("Added logical name"));
  }
}

}  // namespace
}  // namespace vek::ivi::test
