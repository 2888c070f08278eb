// The IVI-C session library used from several threads at once: sessions
// created, used and disposed concurrently, and sessions disposed while other
// threads still call with their handles. Run under ThreadSanitizer (label tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ivi/ivisession.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 400;

TEST(IviSessionConcurrency, EachThreadsSessionsKeepTheirOwnDataAndErrors) {
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  std::vector<std::vector<ViSession>> handed_out(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches, &handed_out] {
      int records[4] = {};
      for (int round = 0; round < kRounds; ++round) {
        ViSession handle = 0;
        if (IviSession_New(&handle) != VI_SUCCESS) {
          ++mismatches;
          continue;
        }
        handed_out[t].push_back(handle);
        int* mine = &records[round % 4];
        IviSession_SetDataPtr(handle, mine);
        std::string text = "thread " + std::to_string(t) + " round " + std::to_string(round);
        IviSession_SetError(handle, -round, text.c_str());
        IviSession_SetError(0, -t, "thread error");
        ViAddr data = nullptr;
        char buffer[64];
        ViStatus code = 0;
        if (IviSession_GetDataPtr(handle, &data) != VI_SUCCESS || data != mine) ++mismatches;
        if (IviSession_GetError(handle, sizeof buffer, &code, buffer) != VI_SUCCESS || code != -round || text != buffer)
          ++mismatches;
        if (IviSession_GetError(0, sizeof buffer, &code, buffer) != VI_SUCCESS || code != -t) ++mismatches;
        if (IviSession_Dispose(handle) != VI_SUCCESS) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);

  // No handle was given out twice, across all threads.
  std::vector<ViSession> all;
  for (const auto& list : handed_out) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(IviSessionConcurrency, SessionDisposedWhileOthersUseItFailsCleanly) {
  // Readers hammer a shared set of handles while one thread disposes and
  // replaces them; a call either works on a live session or reports the
  // handle as unknown, and never sees another session's data.
  constexpr int kSlots = 16;
  std::atomic<ViSession> slots[kSlots];
  static int owners[kSlots];
  for (int i = 0; i < kSlots; ++i) {
    ViSession handle = 0;
    ASSERT_EQ(IviSession_New(&handle), VI_SUCCESS);
    IviSession_SetDataPtr(handle, &owners[i]);
    slots[i] = handle;
  }
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::atomic<long> calls{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kThreads - 1; ++t) {
    readers.emplace_back([&, t] {
      int i = t;
      while (!stop.load()) {
        i = (i + 1) % kSlots;
        ViSession handle = slots[i].load();
        ViAddr data = nullptr;
        ViStatus status = IviSession_GetDataPtr(handle, &data);
        if (status == VI_SUCCESS && data != &owners[i]) ++wrong;
        if (status != VI_SUCCESS && status != VI_ERROR_INV_OBJECT) ++wrong;
        status = IviSession_SetError(handle, -i, "reader");
        if (status != VI_SUCCESS && status != VI_ERROR_INV_OBJECT) ++wrong;
        char buffer[16];
        ViStatus code = 0;
        status = IviSession_GetError(handle, sizeof buffer, &code, buffer);
        if (status != VI_SUCCESS && status != VI_ERROR_INV_OBJECT) ++wrong;
        ++calls;
      }
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // On a loaded machine the readers may start late: let them run first.
  while (calls.load() < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < deadline; ++round) {
    int i = round % kSlots;
    ViSession fresh = 0;
    ASSERT_EQ(IviSession_New(&fresh), VI_SUCCESS);
    IviSession_SetDataPtr(fresh, &owners[i]);
    ViSession old = slots[i].exchange(fresh);
    ASSERT_EQ(IviSession_Dispose(old), VI_SUCCESS);
  }
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(calls.load(), 0);
  for (auto& slot : slots) EXPECT_EQ(IviSession_Dispose(slot.load()), VI_SUCCESS);
}

}  // namespace
