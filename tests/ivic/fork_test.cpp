// A child forked while other threads of the parent are inside the library
// opens and uses sessions of its own: no lock of the library may be left held
// in the child by a thread that does not exist there.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <locale>
#include <string>
#include <thread>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "ivi/iviconfig.h"
#include "quelmorvek/quelmorvek.h"
#include "support/child_process.h"
#include "support/ivic_fixture.h"
#include "sys/fork_guard.h"
#include "testsupport/sanitizer.h"
#include "testsupport/wait.h"
#include "visa/visacom.h"

namespace {
using namespace vek::test;

char kResource[] = "GPIB0::9::INSTR";
char kSimulated[] = "Simulate=true";
char kNoOptions[] = "";

// What a forked child does: a simulated session of its own and one on an
// instrument, in each a value set and read back, the session closed. 0 when
// all of it worked. Simulated sessions of one name share their values
// between processes, so the child's has a name of its own.
int UseOwnSessions(std::string simulated, std::string instrument) {
  struct Open {
    char* resource;
    char* options;
  } opens[] = {{simulated.data(), kSimulated}, {instrument.data(), kNoOptions}};
  int step = 0;
  for (const Open& open : opens) {
    ViSession vi = 0;
    ViReal64 back = 0;
    if (++step, quvek_InitWithOptions(open.resource, VI_TRUE, VI_FALSE, open.options, &vi) != VI_SUCCESS) return step;
    if (++step, quvek_SetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, 1.25) != VI_SUCCESS) return step;
    if (++step, quvek_GetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &back) != VI_SUCCESS) return step;
    if (++step, back != 1.25) return step;
    if (++step, quvek_close(vi) != VI_SUCCESS) return step;
  }
  return 0;
}

// The standard library takes a lock of its own in every stream it makes
// while the program's global C++ locale is not the classic one, and nothing
// outside it can keep that lock usable in a child; the suite's main sets
// such a locale, so this test puts the classic one back for its run.
class ForkTest : public IvicTest {
 protected:
  void SetUp() override {
    previous_ = std::locale::global(std::locale::classic());
    IvicTest::SetUp();
    // Every test here forks while other threads of this process allocate.
    if (kForkWhileThreadsAllocate) GTEST_SKIP() << kForkWhileThreadsAllocate;
  }
  void TearDown() override {
    IvicTest::TearDown();
    std::locale::global(previous_);
  }

 private:
  std::locale previous_;
};

// Each load keeps its threads inside one group of the library's locks.
struct LoadCase {
  const char* name;
  std::function<void(ViSession shared)> step;
};

TEST_F(ForkTest, ChildOpensItsOwnSessionsWhileParentThreadsWork) {
  ViSession shared = 0;
  ASSERT_EQ(quvek_InitWithOptions(kResource, VI_FALSE, VI_FALSE, kSimulated, &shared), VI_SUCCESS)
      << LastError(0).description;
  ASSERT_EQ(quvek_SetAttributeViReal64(shared, nullptr, QUVEK_ATTR_CURRENT_LIMIT, 2.0), VI_SUCCESS);

  const LoadCase loads[] = {
      // Finding a session's record, the session table and the attribute cache.
      {"attribute reads",
       [](ViSession vi) {
         ViReal64 value = 0;
         quvek_GetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value);
       }},
      // Publishing and retiring records, class creation and module look-up.
      {"sessions opened and closed",
       [](ViSession) {
         ViSession vi = 0;
         if (quvek_InitWithOptions(kResource, VI_FALSE, VI_FALSE, kSimulated, &vi) == VI_SUCCESS) quvek_close(vi);
       }},
      // The error records of a session and of the thread.
      {"errors recorded and read",
       [](ViSession vi) {
         ViStatus code = 0;
         char text[64];
         quvek_SetAttributeViReal64(vi, nullptr, 0x7fff0001, 1.0);  // unknown attribute: recorded
         quvek_GetError(vi, &code, sizeof text, text);
         quvek_ClearError(vi);
         quvek_GetError(0, &code, sizeof text, text);
       }},
      // The VISA library's resource search (its alias file and device lists).
      {"resources searched",
       [](ViSession) {
         vek::com::ComPtr<IResourceManager> rm;
         if (FAILED(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm, CLSCTX_ALL))) return;
         SAFEARRAY* list = nullptr;
         rm->FindRsrc(vek::com::Bstr(u"?*::INSTR"), &list);
         if (list) SafeArrayDestroy(list);
       }},
      // The COM core's class and module tables, without the C interface.
      {"classes looked up, created and unloaded",
       [](ViSession) {
         CLSID clsid{};
         CLSIDFromProgID(kQuelmorVekProgId, &clsid);
         vek::com::ComPtr<IUnknown> driver;
         CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IUnknown>(),
                          reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf()));
         driver.Reset();
         CoFreeUnusedLibraries();
       }},
  };

  VirtualInstrument instrument;  // served by this process's threads, for the children too
  const std::string resource = instrument.Resource();
  constexpr int kThreads = 4;
  constexpr int kChildren = 8;
  for (const LoadCase& load : loads) {
    SCOPED_TRACE(load.name);
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    std::atomic<long> rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ++running;
        while (!stop) {
          load.step(shared);
          ++rounds;
        }
        CoUninitialize();
      });
    }
    ASSERT_TRUE(WaitUntil([&] { return rounds.load() > 20 * kThreads; }, std::chrono::seconds(30)));
    for (int c = 0; c < kChildren; ++c) {
      const std::string simulated = "GPIB0::" + std::to_string(10 + c) + "::INSTR";
      const pid_t child = ForkChild([&] { return UseOwnSessions(simulated, resource); }, 60);
      ASSERT_GT(child, 0);
      EXPECT_EQ(WaitChild(child, std::chrono::seconds(30)), 0) << "child " << c;
    }
    stop = true;
    for (auto& thread : threads) thread.join();
  }

  // The parent's own session still works.
  ViReal64 back = 0;
  EXPECT_EQ(quvek_GetAttributeViReal64(shared, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &back), VI_SUCCESS);
  EXPECT_EQ(quvek_close(shared), VI_SUCCESS);
}

// A session the child inherited is its parent's: in the child every call on
// it, closing included, says the handle is no session of this process, at
// once, even while a thread of the parent was inside a call on it at the fork
// or held its lock; the parent's session goes on working.
TEST_F(ForkTest, InheritedSessionsAreTheParents) {
  ViSession shared = 0;
  ASSERT_EQ(quvek_InitWithOptions(kResource, VI_FALSE, VI_FALSE, kSimulated, &shared), VI_SUCCESS);
  ViBoolean held = VI_FALSE;
  ASSERT_EQ(quvek_LockSession(shared, &held), VI_SUCCESS);
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  std::thread caller([&] {
    while (!stop) {
      ViReal64 value = 0;
      quvek_GetAttributeViReal64(shared, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value);
      ++rounds;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return rounds.load() > 100; }, std::chrono::seconds(30)));
  VirtualInstrument instrument;
  const std::string resource = instrument.Resource();
  for (int c = 0; c < 8; ++c) {
    const pid_t child = ForkChild(
        [shared, &resource] {
          ViReal64 value = 0;
          ViBoolean mine = VI_FALSE;
          if (quvek_GetAttributeViReal64(shared, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value) != VI_ERROR_INV_OBJECT) return 1;
          if (quvek_LockSession(shared, &mine) != VI_ERROR_INV_OBJECT) return 2;
          if (quvek_close(shared) != VI_ERROR_INV_OBJECT) return 3;
          if (quvek_close(shared) != VI_ERROR_INV_OBJECT) return 4;
          return UseOwnSessions("GPIB0::30::INSTR", resource) == 0 ? 0 : 5;
        },
        60);
    ASSERT_GT(child, 0);
    EXPECT_EQ(WaitChild(child, std::chrono::seconds(30)), 0) << "child " << c;
  }
  stop = true;
  caller.join();
  EXPECT_EQ(quvek_UnlockSession(shared, &held), VI_SUCCESS);
  ViReal64 value = 0;
  EXPECT_EQ(quvek_GetAttributeViReal64(shared, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value), VI_SUCCESS);
  EXPECT_EQ(quvek_close(shared), VI_SUCCESS);
}

// Every process-wide lock is on fork's list and kept usable there: each in
// turn is held by another thread at the moment of fork (fork must wait for
// it), and the child then takes it and opens sessions of its own. A lock
// whose library registers no guard, or whose guard does not do its part,
// fails on every run.
TEST_F(ForkTest, ForkWaitsForEveryProcessWideLockAndTheChildCanTakeIt) {
  using vek::sys::ForkLock;
  // Every library with such a lock loaded: the C interface, the driver, the
  // VISA library and the configuration store.
  ViSession vi = 0;
  ASSERT_EQ(quvek_InitWithOptions(kResource, VI_TRUE, VI_FALSE, kSimulated, &vi), VI_SUCCESS)
      << LastError(0).description;
  vek::com::ComPtr<IResourceManager> rm;
  ASSERT_TRUE(SUCCEEDED(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm, CLSCTX_ALL)));
  CLSID store_class{};
  ASSERT_TRUE(SUCCEEDED(CLSIDFromProgID(kIviConfigStoreProgId, &store_class)));
  vek::com::ComPtr<IUnknown> store;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(store_class, nullptr, CLSCTX_INPROC_SERVER, IidOf<IUnknown>(),
                                         reinterpret_cast<void**>(store.ReleaseAndGetAddressOf()))));

  VirtualInstrument instrument;
  const std::string resource = instrument.Resource();
  for (int index = 0; index < static_cast<int>(ForkLock::kCount); ++index) {
    const auto lock = static_cast<ForkLock>(index);
    SCOPED_TRACE(vek::sys::ForkLockName(lock));
    std::atomic<int> state{0};  // 1: held, 2: fork returned
    std::atomic<bool> fork_waited{false};
    std::thread holder([&] {
      if (!vek::sys::HoldForkLockForTest(lock)) {
        state = -1;
        return;
      }
      state = 1;
      // Released once fork waits for it, or (no guard) once fork is done.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (vek::sys::ForkWaitingFor() != lock && state.load() != 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      fork_waited = vek::sys::ForkWaitingFor() == lock;
      vek::sys::ReleaseForkLockForTest(lock);
    });
    ASSERT_TRUE(WaitUntil([&] { return state.load() != 0; }, std::chrono::seconds(30)));
    if (state.load() < 0) {
      holder.join();
      ADD_FAILURE() << "no library registered this lock with fork";
      continue;
    }
    const pid_t child = ForkChild(
        [&] {
          if (!vek::sys::HoldForkLockForTest(lock)) return 1;
          vek::sys::ReleaseForkLockForTest(lock);
          return UseOwnSessions("GPIB0::40::INSTR", resource) == 0 ? 0 : 2;
        },
        20);
    state = 2;
    holder.join();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(fork_waited.load()) << "fork did not wait for the lock";
    EXPECT_EQ(WaitChild(child, std::chrono::seconds(30)), 0) << "the child could not take the lock or open sessions";
  }
  EXPECT_EQ(quvek_close(vi), VI_SUCCESS);
}

}  // namespace
