// Both desktop programs answer --help and --version on standard output,
// without a display and without opening a file of that name; a mistake on
// the command line is one line and a pointer to --help on standard error,
// with the exit code 2 and no window.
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
// `redirect` says where the outputs go; what is left on standard output is read.
RUN RunProgram(const std::string& program, const std::string& args, const std::string& redirect = " 2>/dev/null") {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              (vek::test::BuildBinDir() / program).string() + "' " + args + redirect;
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

// Standard error alone, standard output thrown away and counted.
RUN RunForErrors(const std::string& program, const std::string& args, std::size_t& outBytes) {
  const std::string out = (vek::test::MakeTempDir("cmdline") / "out").string();
  RUN run = RunProgram(program, args, " 2>&1 >'" + out + "'");
  FILE* file = std::fopen(out.c_str(), "rb");
  outBytes = 0;
  if (file) {
    std::fseek(file, 0, SEEK_END);
    outBytes = static_cast<std::size_t>(std::ftell(file));
    std::fclose(file);
  }
  return run;
}

TEST(ProgramCommandLine, AMistakeIsOneLineThenAHintAndNoWindow) {
  struct Case {
    const char* args;
    const char* line;  // after "<program>: "
  };
  const Case cases[] = {
      {"--bogus", "unknown option \"--bogus\""},
      {"-x", "unknown option \"-x\""},
      {"somefile --bogus", "unknown option \"--bogus\""},
      {"-platform", "-platform needs a value"},
      {"one.doc two.doc", "one document at most: \"two.doc\" is one too many"},
      {"-- one.doc two.doc", "one document at most: \"two.doc\" is one too many"},
  };
  for (const char* program : {"Trellan", "Cobbet"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + c.args);
      std::size_t outBytes = 0;
      // Without a display: a program that got past its command line would
      // say it needs one and end with 1.
      const RUN run = RunForErrors(program, c.args, outBytes);
      EXPECT_EQ(run.Status, 2);
      EXPECT_EQ(run.Out, std::string(program) + ": " + c.line + "\nTry '" + program +
                             " --help' for more information.\n");
      EXPECT_EQ(outBytes, 0u);
    }
    // Qt's own options with their values, and one document, are no mistake.
    for (const char* fine : {"-style Fusion", "-platform xcb -reverse one.doc", "--style=Fusion one.doc",
                             "-- -one.doc"}) {
      SCOPED_TRACE(std::string(program) + " " + fine);
      std::size_t outBytes = 0;
      EXPECT_EQ(RunForErrors(program, fine, outBytes).Status, 1);
    }
  }
}

}  // namespace
