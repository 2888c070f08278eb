// What sessions cost the process and leave behind: file descriptors per
// session whatever the model's channel count, sessions opened when no
// descriptor is left, and the shared objects and lock files of a process that
// was killed.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/child_process.h"
#include "testsupport/wait.h"
#include "support/ivic_fixture.h"
#include "sys/state.h"

namespace {
using namespace vek::test;
using namespace std::chrono_literals;

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

int OpenDescriptors() { return static_cast<int>(Entries("/proc/self/fd").size()) - 1; }  // less the listing's own

// Shared-memory objects and semaphores of this state directory, and its lock files.
std::set<std::string> Leftovers() {
  std::set<std::string> found;
  const std::string token = "vek-" + vek::sys::NamespaceToken() + "-";
  for (const std::string& name : Entries("/dev/shm"))
    if (name.find(token) != std::string::npos) found.insert("shm:" + name);
  for (const std::string& name : Entries(vek::sys::LockDir().string())) found.insert("lock:" + name);
  return found;
}

class SessionResourcesTest : public IvicTest {};

TEST_F(SessionResourcesTest, ASessionCostsTheSameFewDescriptorsWhateverItsChannelCount) {
  // One session first, so what the process sets up once is not counted.
  Open("6TA");
  quvek_close(vi_);
  vi_ = 0;
  const char* models[] = {"6TA", "8T", "VEK-Y", "8TK"};
  for (const char* model : models) {
    SCOPED_TRACE(model);
    InstrumentOptions o;
    o.load.model = model;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    std::string resource = instrument_->Resource();
    const int before = OpenDescriptors();
    ASSERT_EQ(quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<char*>(""), &vi_), VI_SUCCESS)
        << LastError(0).description;
    const int during = OpenDescriptors();
    ASSERT_EQ(quvek_close(vi_), VI_SUCCESS);
    vi_ = 0;
    std::cout << "descriptors per session, " << model << ": " << during - before << "\n";
    // The I/O session's own: the connection (both ends, the load being in
    // this process) and the resource's lock file.
    EXPECT_LE(during - before, 3);
    // The load's end of the connection closes once its thread sees the close.
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == before; }, 10s))
        << OpenDescriptors() << " descriptors open, " << before << " before the session";
    instrument_.reset();
  }
}

TEST_F(SessionResourcesTest, SessionsWithoutADescriptorLeftFailInsteadOfAnsweringDefaults) {
  Open("6TA");  // the process's one-time set-up happens with descriptors to spare
  const std::set<std::string> before = Leftovers();
  const int status = WaitChild(ForkChild([] {
    // From the 17th session on, every descriptor the process may have is
    // taken, less a few (0 to 4) for what a session needs besides its cache.
    std::vector<int> taken;
    auto starve = [&taken](int spare) {
      for (;;) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        taken.push_back(fd);
      }
      for (int i = 0; i < spare && !taken.empty(); ++i) {
        close(taken.back());
        taken.pop_back();
      }
    };
    int defaults = 0, round_trips = 0, failures = 0;
    std::vector<ViSession> sessions;
    for (int n = 1; n <= 64; ++n) {
      if (n > 16) starve(n % 5);
      std::string resource = "GPIB0::" + std::to_string(n) + "::INSTR";
      ViSession vi = 0;
      if (quvek_InitWithOptions(resource.data(), VI_FALSE, VI_FALSE, const_cast<char*>("Simulate=true"), &vi) !=
          VI_SUCCESS) {
        ++failures;
        continue;
      }
      sessions.push_back(vi);
      char channel[] = "CH1";
      ViReal64 back = -1;
      if (quvek_SetAttributeViReal64(vi, channel, QUVEK_ATTR_CURRENT_LIMIT, 13 + n % 4 * 1.25) != VI_SUCCESS ||
          quvek_GetAttributeViReal64(vi, channel, QUVEK_ATTR_CURRENT_LIMIT, &back) != VI_SUCCESS) {
        ++failures;
        continue;
      }
      if (back == 13 + n % 4 * 1.25)
        ++round_trips;
      else
        ++defaults;
    }
    for (ViSession vi : sessions) quvek_close(vi);
    for (int fd : taken) close(fd);
    std::cout << round_trips << " round trips, " << failures << " failures, " << defaults << " defaults"
              << std::endl;
    if (defaults != 0) return 1;
    if (failures == 0) return 2;  // the limit was never met: nothing shown
    return 0;
  }));
  EXPECT_EQ(status, 0);
  // What the refused sessions began to make is gone with them.
  std::set<std::string> added;
  for (const std::string& name : Leftovers())
    if (!before.count(name)) added.insert(name);
  EXPECT_TRUE(added.empty()) << *added.begin() << " and " << added.size() - 1 << " more";
}

TEST_F(SessionResourcesTest, WhatAKilledProcessLeftIsGoneOnceTheNextProcessStarts) {
  Open("8T");  // the resource the killed process opens; this process lets go of it
  quvek_close(vi_);
  vi_ = 0;
  const std::set<std::string> before = Leftovers();
  std::string resource = Resource();
  const int killed = WaitChild(ForkChild([&resource] {
    ViSession vi = 0;
    if (quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<char*>(""), &vi) != VI_SUCCESS) return 1;
    raise(SIGKILL);
    return 2;
  }));
  ASSERT_EQ(killed, 128 + SIGKILL);
  std::set<std::string> left;
  for (const std::string& name : Leftovers())
    if (!before.count(name)) left.insert(name);
  ASSERT_FALSE(left.empty());  // else there is nothing to show

  // The next process opens other names only.
  const int next = WaitChild(ForkChild([] {
    ViSession vi = 0;
    std::string other = "GPIB0::30::INSTR";
    if (quvek_InitWithOptions(other.data(), VI_FALSE, VI_FALSE, const_cast<char*>("Simulate=true"), &vi) != VI_SUCCESS)
      return 1;
    quvek_close(vi);
    return 0;
  }));
  ASSERT_EQ(next, 0);
  std::set<std::string> still;
  for (const std::string& name : Leftovers())
    if (left.count(name)) still.insert(name);
  EXPECT_TRUE(still.empty()) << still.size() << " of " << left.size() << " left, e.g. " << *still.begin();
}

}  // namespace
