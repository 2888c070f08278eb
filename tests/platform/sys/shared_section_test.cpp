#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "sys/file_lock.h"
#include "sys/shared_memory.h"
#include "sys/state.h"
#include "testsupport/state.h"

namespace {

using vek::sys::SharedSection;
using vek::test::ForkChild;
using vek::test::ProcessSignal;
using vek::test::WaitChild;

constexpr std::size_t kRecordSize = 40;  // one attribute cache record

bool AllZero(const SharedSection& section) {
  const auto* bytes = static_cast<const unsigned char*>(section.data());
  return std::all_of(bytes, bytes + section.size(), [](unsigned char b) { return b == 0; });
}

std::uint64_t& Word(const SharedSection& section, std::size_t index = 1) {
  return static_cast<std::uint64_t*>(section.data())[index];
}

// The POSIX objects of this state directory still present in /dev/shm.
std::vector<std::string> LeftoverObjects() {
  std::vector<std::string> found;
  const std::string prefix = "vek-" + vek::sys::NamespaceToken() + "-";
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.find(prefix) != std::string::npos) found.push_back(name);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> LockFiles(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") found.push_back(name);
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end());
  return found;
}

class SharedSectionTest : public ::testing::Test {
 protected:
  vek::test::ScopedStateDir state_;
};

TEST_F(SharedSectionTest, AnyNameWorksAndNamesStayApart) {
  const std::string long_name = "GPIB0::1::INSTR::CH1::" + std::string(400, 'x');
  const std::vector<std::string> names = {
      "GPIB0::1::INSTR::CH1::CurrentLimit",
      "GPIB0::1::INSTR::::NodeLock",
      "ASRL/dev/ttyUSB0::INSTR::CH1::Function",
      "TCPIP0::127.0.0.1::5025::SOCKET::CH 2::OCP",
      "GPIB0::1::INSTR::CH1::CurrentLimit_3A",  // looks like an escape
      "GPIB0::1::INSTR::CH1::currentlimit",     // names are case-sensitive
      "..",
      long_name + "A",
      long_name + "B",  // differ only past the length limit
  };
  std::vector<std::unique_ptr<SharedSection>> sections;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool created = false;
    sections.push_back(SharedSection::CreateOrOpen(names[i], kRecordSize, &created));
    ASSERT_NE(sections.back(), nullptr) << names[i] << ": " << std::strerror(errno);
    EXPECT_TRUE(created) << names[i] << " met an earlier name";
    EXPECT_TRUE(AllZero(*sections.back()));
    Word(*sections.back()) = i + 100;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool created = true;
    auto again = SharedSection::CreateOrOpen(names[i], kRecordSize, &created);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(Word(*again), i + 100) << names[i];
  }
}

TEST_F(SharedSectionTest, GoesWithTheLastHolderInThisProcess) {
  const char* name = "GPIB0::1::INSTR::CH1::CurrentLimit";
  bool created = false;
  auto first = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(created);
  Word(*first) = 42;

  auto second = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(Word(*second), 42u);

  first.reset();  // one holder left: the value stays
  auto third = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(Word(*third), 42u);

  second.reset();
  third.reset();
  EXPECT_TRUE(LeftoverObjects().empty());
  auto fresh = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(AllZero(*fresh));
}

TEST_F(SharedSectionTest, RefusesBadSizes) {
  EXPECT_EQ(SharedSection::CreateOrOpen("zero", 0), nullptr);
  auto small = SharedSection::CreateOrOpen("small", 8);
  ASSERT_NE(small, nullptr);
  // A view larger than the existing section cannot be had; a smaller one can.
  EXPECT_EQ(SharedSection::CreateOrOpen("small", 64), nullptr);
  EXPECT_NE(SharedSection::CreateOrOpen("small", 4), nullptr);
}

TEST_F(SharedSectionTest, SeenByAnotherProcessAndGoneWhenBothExit) {
  const char* name = "GPIB0::1::INSTR::CH1::CurrentLimit";
  ProcessSignal child_wrote, parent_checked;
  auto section = SharedSection::CreateOrOpen(name, kRecordSize);
  ASSERT_NE(section, nullptr);
  Word(*section) = 7;

  pid_t child = ForkChild([&] {
    bool created = true;
    auto own = SharedSection::CreateOrOpen(name, kRecordSize, &created);
    if (!own || created || Word(*own) != 7) return 1;
    Word(*own) = 8;
    child_wrote.Raise();
    if (!parent_checked.Wait()) return 2;
    own.reset();  // an orderly exit
    return 0;
  });
  ASSERT_TRUE(child_wrote.Wait());
  EXPECT_EQ(Word(*section), 8u);
  section.reset();  // the child still holds it
  bool created = true;
  auto reopened = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(reopened, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(Word(*reopened), 8u);
  reopened.reset();
  parent_checked.Raise();
  ASSERT_EQ(WaitChild(child), 0);

  EXPECT_TRUE(LeftoverObjects().empty());
  auto fresh = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(AllZero(*fresh));
}

TEST_F(SharedSectionTest, ForkedChildsCopyIsNoHolder) {
  const char* name = "GPIB0::1::INSTR::CH1::Function";
  auto section = SharedSection::CreateOrOpen(name, kRecordSize);
  ASSERT_NE(section, nullptr);
  Word(*section) = 5;
  pid_t child = ForkChild([&] {
    section.reset();  // the inherited copy goes; the parent still holds
    bool created = true;
    auto own = SharedSection::CreateOrOpen(name, kRecordSize, &created);
    if (!own || created || Word(*own) != 5) return 1;
    return 0;
  });
  ASSERT_EQ(WaitChild(child), 0);
  bool created = true;
  auto again = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(Word(*again), 5u);
}

TEST_F(SharedSectionTest, CrashedHolderDoesNotKeepItAlive) {
  const char* name = "GPIB0::1::INSTR::CH1::OCP";
  pid_t child = ForkChild([&] {
    auto section = SharedSection::CreateOrOpen(name, kRecordSize);
    if (!section) return 1;
    Word(*section) = 99;
    section.release();  // dies holding it: no destructor runs
    return 0;
  });
  ASSERT_EQ(WaitChild(child), 0);
  bool created = false;
  auto section = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(AllZero(*section));
  section.reset();
  EXPECT_TRUE(LeftoverObjects().empty());
}

// A holder's mark is its own: a child it forked (one that never opens the
// section) does not keep the section alive once the holder is killed.
TEST_F(SharedSectionTest, AKilledHoldersChildDoesNotKeepItAlive) {
  const char* name = "GPIB0::1::INSTR::CH1::OPP";
  ProcessSignal holding, helper_end;
  const pid_t holder = ForkChild([&] {
    auto section = SharedSection::CreateOrOpen(name, kRecordSize);
    if (!section) return 1;
    Word(*section) = 99;
    if (ForkChild([&] { return helper_end.Wait() ? 0 : 1; }) < 0) return 2;
    holding.Raise();
    pause();
    return 0;
  });
  ASSERT_TRUE(holding.Wait());
  kill(holder, SIGKILL);
  EXPECT_EQ(WaitChild(holder), 128 + SIGKILL);
  bool created = false;
  auto section = SharedSection::CreateOrOpen(name, kRecordSize, &created);
  helper_end.Raise();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(created);
  EXPECT_TRUE(AllZero(*section));
}

// A process that ends without letting go (killed, or leaving by _exit) leaves
// its objects and lock files behind; the next process of the state directory
// removes them, though it opens other names, and keeps what live ones hold.
TEST_F(SharedSectionTest, TheNextProcessRemovesWhatADeadOneLeft) {
  auto kept = SharedSection::CreateOrOpen("kept by this process", kRecordSize);
  ASSERT_NE(kept, nullptr);
  const std::vector<std::string> objects_before = LeftoverObjects();
  pid_t child = ForkChild([] {
    auto section = SharedSection::CreateOrOpen("left section", kRecordSize);
    auto shared = SharedSection::CreateOrOpen("kept by this process", kRecordSize);
    auto semaphore = vek::sys::NamedSemaphore::CreateOrOpen("left semaphore", 1);
    vek::sys::FileLock lock(vek::sys::LockDir() / "left-file.lock", std::chrono::milliseconds(0));
    if (!section || !shared || !semaphore) return 1;
    _exit(0);  // no destructor runs
  });
  ASSERT_EQ(WaitChild(child), 0);
  const pid_t dead = child;
  ASSERT_GT(LeftoverObjects().size(), objects_before.size());
  const std::string lock_dir = vek::sys::LockDir().string();
  const std::size_t files_left = LockFiles(lock_dir).size();

  child = ForkChild([] { return SharedSection::CreateOrOpen("another name", kRecordSize) ? 0 : 1; });
  ASSERT_EQ(WaitChild(child), 0);
  EXPECT_EQ(LeftoverObjects(), objects_before);
  std::vector<std::string> files = LockFiles(lock_dir);
  EXPECT_LT(files.size(), files_left);
  // Only the holders' folder every process of the directory shares stays,
  // without the dead process's record.
  EXPECT_EQ(files, std::vector<std::string>{"holders.d"});
  const std::string dead_record = std::to_string(dead) + "-";
  for (const std::string& record : LockFiles(lock_dir + "/holders.d"))
    EXPECT_FALSE(record.starts_with(dead_record)) << record;
  Word(*kept) = 7;
  auto again = SharedSection::CreateOrOpen("kept by this process", kRecordSize);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Word(*again), 7u);
}

// A section made by a call whose hold then fails leaves nothing behind (here
// the hold finds no descriptor left: the process's limit allows one more).
TEST_F(SharedSectionTest, AFailedHoldLeavesNoObjectItMade) {
  const pid_t child = ForkChild([] {
    auto first = SharedSection::CreateOrOpen("joins the state directory", kRecordSize);
    if (!first) return 1;
    const std::vector<std::string> before = LeftoverObjects();
    const int lowest_free = dup(0);
    if (lowest_free < 0) return 2;
    close(lowest_free);
    rlimit old {};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0) return 3;
    errno = 0;
    const bool refused = SharedSection::CreateOrOpen("GPIB0::1::INSTR::CH1::VoltageLevel", kRecordSize) == nullptr;
    const int error = errno;
    setrlimit(RLIMIT_NOFILE, &old);
    if (!refused) return 4;
    if (error != EMFILE) return 5;
    return LeftoverObjects() == before ? 0 : 6;
  });
  EXPECT_EQ(WaitChild(child), 0);
}

// The clean-up removes only objects of this state directory, whatever a lock
// file in it names.
TEST_F(SharedSectionTest, TheCleanUpRemovesNoObjectOutsideItsNamespace) {
  const std::string foreign = "/vek-foreign-" + std::to_string(getpid());
  const int fd = shm_open(foreign.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string forged = (vek::sys::LockDir() / "m-forged.lock").string();
  {
    FILE* file = fopen(forged.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "vek-object m %s\n", foreign.c_str());
    fclose(file);
  }
  // A record that no live process keeps, naming the same object.
  ASSERT_NE(SharedSection::CreateOrOpen("makes the holders' folder", kRecordSize), nullptr);
  {
    FILE* file = fopen((vek::sys::LockDir() / "holders.d" / "1-forged").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "%s\n/vek-%s-m-../%s\n", foreign.c_str(), vek::sys::NamespaceToken().c_str(), foreign.c_str() + 1);
    fclose(file);
  }
  pid_t child = ForkChild([] { return SharedSection::CreateOrOpen("any name", kRecordSize) ? 0 : 1; });
  ASSERT_EQ(WaitChild(child), 0);
  const int again = shm_open(foreign.c_str(), O_RDONLY, 0);
  EXPECT_GE(again, 0) << "an object outside the namespace was removed";
  if (again >= 0) close(again);
  shm_unlink(foreign.c_str());
}

// Processes open and close one name as fast as they can. Each new section
// gets an id, also kept in a second section as "the current one". A holder
// must always see the current section: a creation while someone still held
// the old one would split the users between two sections.
TEST_F(SharedSectionTest, OpenAndLastCloseRacesNeverSplitUsers) {
  constexpr int kProcesses = 6;
  constexpr int kRounds = 300;
  auto oracle = SharedSection::CreateOrOpen("race-oracle", 64);
  ASSERT_NE(oracle, nullptr);
  auto* counters = reinterpret_cast<std::atomic<std::int64_t>*>(oracle->data());
  std::atomic<std::int64_t>& next_id = counters[0];
  std::atomic<std::int64_t>& current_id = counters[1];
  std::atomic<std::int64_t>& faults = counters[2];
  std::atomic<std::int64_t>& creations = counters[3];

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(ForkChild([&] {
      for (int round = 0; round < kRounds; ++round) {
        bool created = false;
        auto section = SharedSection::CreateOrOpen("GPIB0::9::INSTR::::NodeLock", 64, &created);
        if (!section) return 1;
        auto* id = reinterpret_cast<std::atomic<std::int64_t>*>(section->data());
        if (created) {
          creations.fetch_add(1);
          if (id->load() != 0) faults.fetch_add(1);  // not fresh
          const std::int64_t mine = next_id.fetch_add(1) + 1;
          current_id.store(mine);  // before the section shows it
          id->store(mine);
        }
        for (int look = 0; look < 3; ++look) {
          const std::int64_t seen = id->load();
          if (seen != 0 && seen != current_id.load()) faults.fetch_add(1);
        }
      }
      return 0;
    }));
  }
  for (pid_t child : children) EXPECT_EQ(WaitChild(child), 0);
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GE(creations.load(), 1);
}

}  // namespace
