// Whole-file replacement: new content in one step with the old mode kept, and
// a temporary file left by a writer that died goes with the next replacement
// while a live writer's stays. Built twice: as it is, and as on a file system
// without unnamed temporary files (then every temporary file has a name from
// the start).
#include "sys/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "testsupport/state.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileReplace : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(m_Dir); }
  const fs::path m_Dir = vek::test::MakeTempDir("replace");
  const fs::path m_File = m_Dir / "data.xml";
};

TEST_F(FileReplace, ReplacesInOneStepKeepingTheModeAndLeavingNothingElse) {
  vek::sys::ReplaceFile(m_File, "first");
  ASSERT_EQ(::chmod(m_File.c_str(), 0640), 0);
  vek::sys::ReplaceFile(m_File, "second", 0640);
  EXPECT_EQ(Contents(m_File), "second");
  struct stat st {};
  ASSERT_EQ(::stat(m_File.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"data.xml"});

  try {
    vek::sys::ReplaceFile(m_Dir / "no" / "folder.xml", "x");
    ADD_FAILURE() << "a missing folder was written";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

TEST_F(FileReplace, ADeadWritersFileGoesAndALiveWritersStays) {
  vek::sys::ReplaceFile(m_File, "old");
  // Two writers stopped with their temporary file complete and named; one is
  // killed, the other lives on.
  pid_t writers[2];
  for (pid_t& pid : writers) {
    pid = ::fork();
    if (pid == 0) {
      ::setenv(vek::sys::kSaveStopVariable, "named", 1);
      vek::sys::ReplaceFile(m_File, "from the live writer");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
  }
  ::kill(writers[0], SIGKILL);
  ::waitpid(writers[0], nullptr, 0);
  EXPECT_EQ(Names(m_Dir).size(), 3u);

  vek::sys::ReplaceFile(m_File, "between");
  EXPECT_EQ(Names(m_Dir).size(), 2u);  // the live writer's file stays
  ::kill(writers[1], SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(writers[1], &status, 0), writers[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(m_File), "from the live writer");
  EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"data.xml"});
}

}  // namespace
