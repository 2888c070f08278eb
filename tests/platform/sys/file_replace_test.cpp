// Whole-file replacement: new content in one step with the old mode kept, and
// a temporary file left by a writer that died goes with the next replacement
// while a live writer's stays. Built twice: as it is, and as on a file system
// without unnamed temporary files (then every temporary file has a name from
// the start).
#include "sys/file_replace.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "testsupport/save_faults.h"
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

using vek::test::ScopedSaveFault;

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
      const ScopedSaveFault stop("named", ScopedSaveFault::kStop);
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

// Nothing in a user's environment stops or fails a save: not even the
// variables tests once used to put faults into it.
TEST_F(FileReplace, TheEnvironmentPutsNoFaultIntoASave) {
  vek::sys::ReplaceFile(m_File, "old");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("VEK_TEST_SAVE_STOP", "half", 1);
    ::setenv("VEK_TEST_SAVE_ERROR", "28", 1);
    try {
      vek::sys::ReplaceFile(m_File, "new");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  if (WIFSTOPPED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save stopped or failed";
  EXPECT_EQ(Contents(m_File), "new");
}

// Once the new file has its place, the save took place: a folder that cannot
// be synced afterwards is told, not reported as a failed save.
TEST_F(FileReplace, AFailedFolderSyncAfterTheRenameIsAWarningNotAFailure) {
  vek::sys::ReplaceFile(m_File, "old");
  const ScopedSaveFault error("dirsync", EIO);
  int warning = 0;
  ASSERT_NO_THROW(warning = vek::sys::ReplaceFile(m_File, "new"));
  EXPECT_EQ(warning, EIO);
  EXPECT_EQ(Contents(m_File), "new");
  EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"data.xml"});
}

// Where an unnamed file cannot be given a name (no /proc, linking refused),
// the save goes through a named temporary file instead of failing.
TEST_F(FileReplace, AnUnnamedFileThatCannotBeNamedGivesWayToANamedOne) {
  vek::sys::ReplaceFile(m_File, "old");
  ASSERT_EQ(::chmod(m_File.c_str(), 0640), 0);
  for (const int refusal : {ENOENT, EPERM, EOPNOTSUPP}) {
    const std::string content = "refused with " + std::to_string(refusal);
    SCOPED_TRACE(content);
    const ScopedSaveFault error("link", refusal);
    ASSERT_NO_THROW(vek::sys::ReplaceFile(m_File, content));
    EXPECT_EQ(Contents(m_File), content);
    struct stat st {};
    ASSERT_EQ(::stat(m_File.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"data.xml"});
  }
}

// Linking refused for the whole process (as some sandboxes do), and no /proc
// where the test may hide it (that needs a mount namespace of its own).
bool RefuseLinking() {
  if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
    ::mount("none", "/proc", "tmpfs", 0, nullptr);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(FileReplace, SavesWhereLinkingIsRefused) {
  vek::sys::ReplaceFile(m_File, "old");
  constexpr int kCannotRefuse = 77;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!RefuseLinking()) ::_exit(kCannotRefuse);
    try {
      vek::sys::ReplaceFile(m_File, "without linking");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotRefuse) GTEST_SKIP() << "no system call filter here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(m_File), "without linking");
  EXPECT_EQ(Names(m_Dir), std::vector<std::string>{"data.xml"});
}

}  // namespace
