// Both desktop programs answer --help and --version on standard output,
// without a display and without opening a file of that name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "testsupport/state.h"

namespace {

using ::testing::HasSubstr;

struct RUN {
  int Status = -1;
  std::string Out;
};

// The program with no display at all: an answer must not need one.
RUN RunProgram(const std::string& program, const std::string& args) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              (vek::test::BuildBinDir() / program).string() + "' " + args + " 2>/dev/null";
  RUN run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return run;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) run.Out.append(chunk, n);
  const int status = ::pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ProgramCommandLine, HelpAndVersionOfBothPrograms) {
  const struct {
    const char* Program;
    const char* Document;
  } programs[] = {{"Trellan", "*.tlan"}, {"Cobbet", "*.cbet"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.Program);
    for (const char* help : {"--help", "-h", "somefile.tlan --help"}) {
      const RUN run = RunProgram(p.Program, help);
      EXPECT_EQ(run.Status, 0) << help;
      EXPECT_THAT(run.Out, HasSubstr(std::string("usage: ") + p.Program + " [FILE]")) << help;
      EXPECT_THAT(run.Out, HasSubstr(p.Document));
      EXPECT_THAT(run.Out, HasSubstr("--version"));
    }
    const RUN version = RunProgram(p.Program, "--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string(p.Program) + " (Vek suite) " VEK_SUITE_VERSION "\n");
    // A file really named --help is still reachable after "--"; without a
    // display the program then says so and ends.
    EXPECT_EQ(RunProgram(p.Program, "-- --help").Status, 1);
  }
}

}  // namespace
