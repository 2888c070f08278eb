// A document save killed half way: the file keeps its old content whole, and
// the next save leaves no temporary file behind. (That a live writer's
// temporary file stays is shown in tests/platform/sys.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appcommon/FileIo.h"
#include "support/TempDir.h"
#include "testsupport/save_faults.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".doc.cbet.tmp", 0) == 0) names.push_back(entry.path().filename());
  return names;
}

// A child process that saves `bytes` over path and stops itself at `stage`;
// returns once it has stopped there.
pid_t SaveStoppedAt(const std::string& path, const std::string& bytes, const char* stage) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const vek::test::ScopedSaveFault stop(stage, vek::test::ScopedSaveFault::kStop);
    ::_exit(vek::app::ReplaceFileContents(path, bytes) ? 0 : 1);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFSTOPPED(status)) << "the save did not reach " << stage;
  return pid;
}

class DocumentSave : public ::testing::Test {
 protected:
  vek::test::ScopedTempDir m_Temp{"docsave"};
  const std::string m_Path = m_Temp.File("doc.cbet");
  const std::string m_Old = std::string(1 << 20, 'o');
  const std::string m_New = std::string(6 << 20, 'n');
};

TEST_F(DocumentSave, AKilledSaveKeepsTheOldFileAndTheNextSaveLeavesNoLitter) {
  ASSERT_TRUE(vek::app::ReplaceFileContents(m_Path, m_Old));
  for (const char* stage : {"half", "named"}) {
    SCOPED_TRACE(stage);
    const pid_t pid = SaveStoppedAt(m_Path, m_New, stage);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(Contents(m_Path), m_Old);
  }
  ASSERT_TRUE(vek::app::ReplaceFileContents(m_Path, m_New));
  EXPECT_EQ(Contents(m_Path), m_New);
  EXPECT_TRUE(Temporaries(m_Temp.Path()).empty());
}

}  // namespace
