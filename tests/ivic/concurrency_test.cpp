// Sessions used from several threads: independent sessions side by side, and
// calls racing quvek_close on one handle (run under ThreadSanitizer and
// AddressSanitizer, where touching a freed session shows).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/ivic_fixture.h"

namespace {
using namespace vek::test;

// Drives the C interface from four threads at a time in two ways. In the first test a thread has
// its own load, session and failure count, and the main thread looks at the counts after the
// joins. In the second, four callers loop on one handle while the main thread closes it, and a
// status other than success or VI_ERROR_INV_OBJECT sets a shared flag.
class ConcurrencyTest : public IvicTest {};

TEST_F(ConcurrencyTest, SessionsOfSeveralThreadsWorkSideBySide) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<std::unique_ptr<VirtualInstrument>> loads;
  for (int i = 0; i < kThreads; ++i) loads.push_back(std::make_unique<VirtualInstrument>());
  std::vector<std::thread> threads;
  // Sized before the threads start and written by index, so plain ints do: thread t touches only
  // failures[t].
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::string resource = loads[t]->Resource();
      ViSession vi = 0;
      // These threads have no COM of their own: the session brings it.
      if (quvek_init(resource.data(), VI_TRUE, VI_FALSE, &vi) != VI_SUCCESS) {
        ++failures[t];
        return;
      }
      for (int r = 0; r < kRounds; ++r) {
        // No two threads write the same level: thread 0 goes from 0.5 to 0.69, thread 3 from 3.5
        // to 3.69, so a value from another session shows in the read back.
        const ViReal64 level = 0.5 + t + r * 0.01;
        ViReal64 back = -1;
        if (quvek_ConfigureCurrentLimit(vi, nullptr, level) != VI_SUCCESS) ++failures[t];
        if (quvek_GetAttributeViReal64(vi, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &back) != VI_SUCCESS) ++failures[t];
        if (std::abs(back - level) > 1e-9) ++failures[t];
      }
      if (quvek_close(vi) != VI_SUCCESS) ++failures[t];
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST_F(ConcurrencyTest, CallsRacingCloseEndCleanly) {
  for (int round = 0; round < 3; ++round) {
    Open();
    // The callers use this copy, because vi_ is cleared below while they still run.
    const ViSession handle = vi_;
    std::atomic<int> started{0};
    std::atomic<bool> unexpected{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
      callers.emplace_back([&, t] {
        ++started;
        for (int i = 0; i < 100000; ++i) {
          ViStatus status = VI_SUCCESS;
          ViReal64 value = 0;
          ViBoolean held = VI_FALSE;
          // Thread t starts at case t and moves on by one each pass, so the callers begin in four
          // different calls.
          switch ((t + i) % 4) {
            case 0:
              status = quvek_ConfigureCurrentLimit(handle, nullptr, 1.0);
              break;
            case 1:
              status = quvek_GetAttributeViReal64(handle, nullptr, QUVEK_ATTR_CURRENT_LIMIT, &value);
              break;
            case 2:
              status = quvek_LockSession(handle, &held);
              // Close can fall between the two calls, so the unlock's status replaces the lock's
              // and is judged below.
              if (status == VI_SUCCESS) status = quvek_UnlockSession(handle, &held);
              break;
            default:
              status = quvek_InvalidateAllAttributes(handle);
              break;
          }
          if (status == VI_ERROR_INV_OBJECT) return;  // closed: every later call says so
          if (status != VI_SUCCESS) unexpected = true;
        }
      });
    }
    while (started < 4) std::this_thread::yield();
    vi_ = 0;
    EXPECT_EQ(quvek_close(handle), VI_SUCCESS);
    for (auto& caller : callers) caller.join();
    EXPECT_FALSE(unexpected) << "a call racing close failed other than with VI_ERROR_INV_OBJECT";
    EXPECT_EQ(quvek_close(handle), VI_ERROR_INV_OBJECT);
  }
}

}  // namespace
