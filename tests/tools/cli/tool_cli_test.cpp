// vekload and regsvr as a new user meets them: --help and --version on
// standard output, a mistake as one line naming the argument, the value and
// what it may be, then a pointer to --help; a failure at run time names what
// failed without the usage.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <locale.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sys/state.h"
#include "testsupport/state.h"

namespace vek::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built command-line programs as child processes and compares their exit status and both
// outputs with the expected texts. The tests go through RunProgram, which returns a ToolRun; Hint,
// Module and ReadFile supply the closing line of a usage mistake, the module paths and the text of
// the configuration store. A child inherits this process's environment, so a state directory set
// here with setenv is the one the tool sees. The tests expect status 2 for a wrong command line
// and other nonzero values for a failure at run time, so status and text are checked together.
struct ToolRun {
  int status = -1;  // exit status; -1 when it did not end in time
  std::string out;
  std::string err;
};

// Runs a built program with a time bound, its two outputs kept apart.
ToolRun RunProgram(const std::string& name, const std::vector<std::string>& args) {
  const std::string program = (BuildBinDir() / name).string();
  // The pointers borrow from program and args, which both outlive the execv; the casts are there
  // because execv takes non-const pointers, though it does not write through them.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  int out[2], err[2];
  // Without pipes nothing is started, and the default ToolRun reports status -1.
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    // The child keeps its outputs only as descriptors 1 and 2, so the program does not inherit
    // spare pipe ends.
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ToolRun run;
  // Both pipes are polled together: reading one to its end first could block forever while the
  // child waits on the other, full one.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Counts the pipes that have not reached their end. A read reports the end only when every write
  // end is closed, which is why the parent has just closed its own two.
  int open = 2;
  while (open > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      // Leaves open above 0, which turns the status into -1 below even though the child is still
      // reaped.
      break;
    }
    // A timeout or an interrupted poll goes back to the deadline check, which alone decides when
    // to give up.
    if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as well, since a closed pipe with nothing left to read may report only
      // that; ignoring it would spin until the deadline.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      // Takes at most one chunk a round; longer output stays in the pipe and poll reports it
      // again.
      const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        texts[i]->append(chunk, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, and the cleanup loop below takes it as already closed.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Descriptors are still open here only when the deadline ended the loop.
  for (const auto& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal also gives -1, so a crash cannot pass for an exit status.
  run.status = WIFEXITED(status) && open == 0 ? WEXITSTATUS(status) : -1;
  return run;
}

// Takes the name the program prints for itself, which for the script differs from the path it is
// run by.
std::string Hint(const std::string& program) {
  return "Try '" + program + " --help' for more information.\n";
}

// Help is matched in parts, so its wording can grow, while the version line must match exactly.
TEST(ToolCommandLine, HelpAndVersionGoToStandardOutput) {
  for (const std::string program : {"vekload", "regsvr"}) {
    SCOPED_TRACE(program);
    ToolRun help = RunProgram(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: " + program));
    EXPECT_THAT(help.out, HasSubstr("--version"));
    EXPECT_EQ(help.err, "");
    ToolRun version = RunProgram(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, program + " (Vek suite) " VEK_SUITE_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
}

// Standard error is compared whole, so a second message or a missing hint fails the case. With
// several slots only the wrong entry is quoted: "1:60:MAST,2:60:BOSS" is answered with
// "2:60:BOSS".
TEST(ToolCommandLine, AMistakeIsOneLineNamingTheArgumentThenAHint) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string line;  // the whole first line of standard error
  };
  const Case cases[] = {
      {"vekload", {"--boost", "0"}, "vekload: --boost \"0\": a whole number from 1 to 16"},
      {"vekload", {"--boost", "2.5"}, "vekload: --boost \"2.5\": a whole number from 1 to 16"},
      {"vekload", {"--firmware", "1.x"}, "vekload: --firmware \"1.x\": a version major.minor, e.g. 1.09"},
      {"vekload", {"--firmware", "109"}, "vekload: --firmware \"109\": a version major.minor, e.g. 1.09"},
      {"vekload", {"--slots", "1:70:MAST"}, "vekload: --slots \"1:70:MAST\": the unit \"70\" must be 60 or 110"},
      {"vekload",
       {"--slots", "1:60:MAST,2:60:BOSS"},
       "vekload: --slots \"2:60:BOSS\": the role \"BOSS\" must be MAST or SLAV"},
      {"vekload", {"--slots", "1:60"}, "vekload: --slots \"1:60\": each slot is SLOT:UNIT:ROLE, e.g. 1:60:MAST"},
      {"vekload", {"--tcp", "70000"}, "vekload: --tcp \"70000\": a whole number from 0 to 65535"},
      {"vekload", {"--model", "9Z"}, "vekload: --model \"9Z\": one of 6T, 6TA, 6TL, 6TK, VEK-Y, 8T, 8TK"},
      {"vekload", {"--frobnicate"}, "vekload: unknown option \"--frobnicate\""},
      {"vekload", {"--boost"}, "vekload: --boost needs a value"},
      {"regsvr", {}, "regsvr: no module given: name one or more .so files, e.g. build/lib/vek_visa.so"},
      {"regsvr", {"--frobnicate"}, "regsvr: unknown option \"--frobnicate\" (only -u, --help and --version)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ToolRun run = RunProgram(c.program, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.line + "\n" + Hint(c.program));
    EXPECT_EQ(run.out, "");
  }
}

// vek-register, the installed prefix's registration script, answers as the
// tools do instead of registering anything.
TEST(ToolCommandLine, VekRegisterAnswersHelpAndMistakesWithoutRegistering) {
  // RunProgram resolves names against the binary directory, so this path climbs out of it to the
  // install directory beside it.
  const std::string script = "../install/vek-register";
  ToolRun help = RunProgram(script, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("usage: vek-register [-u]"));
  EXPECT_THAT(help.out, HasSubstr("--version"));
  EXPECT_EQ(help.err, "");
  ToolRun version = RunProgram(script, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vek-register (Vek suite) " VEK_SUITE_VERSION "\n");
  // The last row joins two options that are valid alone, to show that the combination is refused
  // too.
  const std::pair<std::vector<std::string>, std::string> mistakes[] = {
      {{"--frobnicate"}, "vek-register: unknown argument \"--frobnicate\" (only -u, --help and --version)"},
      {{"lib/QuelmorVek.so"}, "vek-register: unknown argument \"lib/QuelmorVek.so\" (only -u, --help and --version)"},
      {{"-u", "--help"}, "vek-register: too many arguments: \"-u --help\" (at most one of -u, --help and --version)"},
  };
  for (const auto& [args, line] : mistakes) {
    SCOPED_TRACE(::testing::PrintToString(args));
    ToolRun run = RunProgram(script, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line + "\n" + Hint("vek-register"));
    EXPECT_EQ(run.out, "");
  }
  // Nothing was registered: the state has no configuration store.
  EXPECT_FALSE(std::filesystem::exists(vek::sys::ConfigStorePath()));
}

TEST(ToolCommandLine, APortInUseIsNamedWithoutTheUsage) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still 0, so the kernel picks a free one; getsockname then writes the
  // chosen port back into addr.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  // The socket stays open until the tool has ended, otherwise the port would be free again and the
  // tool would start serving.
  ToolRun run = RunProgram("vekload", {"--tcp", port});
  ::close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vekload: cannot serve on TCP port " + port +
                         " of 127.0.0.1: Address already in use (choose another with --tcp, or --tcp 0 for any)\n");
  EXPECT_EQ(run.out, "");
}

std::string Module(const std::string& name) { return (BuildLibDir() / name).string(); }

// A file that cannot be opened yields an empty text, so the caller's match fails with a readable
// message.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The driver registers itself in the configuration store, so it needs the
// store's module registered; the order on the command line does not matter.
TEST(ToolCommandLine, RegsvrTakesModulesInAnyOrder) {
  // The driver is named ahead of the store's module it needs, an order that would fail if each
  // module were tried just once.
  ToolRun run = RunProgram("regsvr", {Module("QuelmorVek.so"), Module("vek_iviconfigstore.so"), Module("vek_visa.so")});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* module : {"QuelmorVek.so", "vek_iviconfigstore.so", "vek_visa.so"})
    EXPECT_THAT(run.out, HasSubstr(std::string("DllRegisterServer in ") + Module(module) + " succeeded.\n"));
  EXPECT_EQ(run.err, "");  // the first, early try of the driver leaves no noise
  EXPECT_THAT(ReadFile(sys::ConfigStorePath()), HasSubstr("QuelmorVek"));
}

// The failure depends on a state in which the store's module has not been registered.
TEST(ToolCommandLine, RegsvrSaysWhichModuleToRegisterFirst) {
  ToolRun run = RunProgram("regsvr", {Module("QuelmorVek.so")});
  EXPECT_EQ(run.status, 5);
  EXPECT_THAT(run.err, HasSubstr("regsvr: DllRegisterServer in " + Module("QuelmorVek.so") + " failed: 0x80040154"));
  EXPECT_THAT(run.err, HasSubstr("register the module that provides it first (the configuration store, "
                                 "vek_iviconfigstore.so, before the driver)"));
  EXPECT_THAT(run.err, Not(HasSubstr("usage")));
}

// A state directory that cannot be made is said at once, with why, instead
// of each module then failing or the store reading as not installed.
TEST(ToolCommandLine, AStateDirectoryThatCannotBeMadeIsSaidWithWhy) {
  ScopedStateDir scoped;
  // A regular file in place of a parent directory makes creation fail with ENOTDIR even for root,
  // which a folder without write permission would not do.
  const std::filesystem::path file = scoped.path() / "a-file";
  std::ofstream(file) << "";
  const std::string dir = (file / "state").string();
  ::setenv(vek::sys::kStateDirVariable, dir.c_str(), 1);
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  // The first row names two modules but expects the message once, so the check has to come before
  // any module is handled.
  const Case cases[] = {
      {"regsvr", {Module("vek_visa.so"), Module("vek_iviconfigstore.so")}},
      {"regsvr", {"-u", Module("vek_visa.so")}},
      {"iviconfig", {"list"}},
      {"iviconfig", {"add", "Bench", "GPIB0::1::INSTR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + ::testing::PrintToString(c.args));
    const ToolRun run = RunProgram(c.program, c.args);
    EXPECT_EQ(run.status, 1);
    // The tools speak in the C locale.
    const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    // Copied into a string, because the text need not outlive the locale freed next.
    const std::string reason = ::strerror_l(ENOTDIR, c_locale);
    ::freelocale(c_locale);
    EXPECT_EQ(run.err, c.program + ": the state directory " + dir + " cannot be made: " + reason +
                           "; set VEK_STATE_DIR to a folder you can write, or unset it\n");
    EXPECT_EQ(run.out, "");
  }
  ::setenv(vek::sys::kStateDirVariable, scoped.path().c_str(), 1);
}

}  // namespace
}  // namespace vek::test
