// The shared transfer runner without windows: the job runs on another
// thread, what it hands to the window arrives in order on the thread that
// drains the window queue, the end call comes last with the runner idle,
// Cancel reaches the job between items, and a second start is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appcommon/TransferRunner.h"

namespace {

using vek::app::CTransferControl;
using vek::app::CTransferRunner;

// The window thread's queue: the test thread drains it.
class CWindowQueue {
 public:
  void Post(CTransferControl::Call call) {
    std::lock_guard lock(m_Mutex);
    m_Calls.push_back(std::move(call));
    m_Changed.notify_all();
  }
  // Runs the calls handed over until `done` holds (bounded).
  template <class Pred>
  bool RunUntil(Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      std::unique_lock lock(m_Mutex);
      if (!m_Changed.wait_until(lock, end, [&] { return !m_Calls.empty(); })) return false;
      CTransferControl::Call call = std::move(m_Calls.front());
      m_Calls.pop_front();
      lock.unlock();
      call();
    }
    return true;
  }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::deque<CTransferControl::Call> m_Calls;
};

TEST(TransferRunner, CallsReachTheWindowInOrderAndTheEndCallComesLastWithTheRunnerIdle) {
  CWindowQueue window;
  CTransferRunner runner([&](CTransferControl::Call call) { window.Post(std::move(call)); });
  const std::thread::id windowThread = std::this_thread::get_id();
  std::vector<int> seen;
  bool ended = false;
  bool idleAtEnd = false;
  ASSERT_TRUE(runner.Start([&](const CTransferControl& control) {
    EXPECT_NE(std::this_thread::get_id(), windowThread);
    for (int i = 1; i <= 50; ++i) control.ToWindow([&seen, i] { seen.push_back(i); });
    return CTransferControl::Call([&] {
      ended = true;
      idleAtEnd = !runner.IsRunning();
    });
  }));
  EXPECT_TRUE(runner.IsRunning());
  // One transfer at a time.
  EXPECT_FALSE(runner.Start([](const CTransferControl&) { return CTransferControl::Call(); }));
  ASSERT_TRUE(window.RunUntil([&] { return ended; }));
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i + 1);
  EXPECT_TRUE(idleAtEnd);
  EXPECT_FALSE(runner.IsRunning());
}

TEST(TransferRunner, CancelIsSeenBetweenItemsAndANewStartBeginsUncancelled) {
  CWindowQueue window;
  CTransferRunner runner([&](CTransferControl::Call call) { window.Post(std::move(call)); });
  std::mutex mutex;
  std::condition_variable changed;
  bool itemStarted = false;
  bool mayFinishItem = false;
  int items = 0;
  bool ended = false;
  ASSERT_TRUE(runner.Start([&](const CTransferControl& control) {
    while (!control.Cancelled()) {
      std::unique_lock lock(mutex);
      ++items;
      itemStarted = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return mayFinishItem; });
    }
    return CTransferControl::Call([&] { ended = true; });
  }));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return itemStarted; }));
    runner.Cancel();  // during the first item
    EXPECT_TRUE(runner.CancelRequested());
    mayFinishItem = true;
    changed.notify_all();
  }
  ASSERT_TRUE(window.RunUntil([&] { return ended; }));
  EXPECT_EQ(items, 1);  // the item in hand was finished, no other begun

  bool cancelledAtStart = true;
  ended = false;
  ASSERT_TRUE(runner.Start([&](const CTransferControl& control) {
    cancelledAtStart = control.Cancelled();
    return CTransferControl::Call([&] { ended = true; });
  }));
  ASSERT_TRUE(window.RunUntil([&] { return ended; }));
  EXPECT_FALSE(cancelledAtStart);
}

// A runner going away asks its job to stop and waits for it; a job that
// throws still leaves the runner able to end.
TEST(TransferRunner, DestructionCancelsAndWaitsAndAThrowingJobStillEnds) {
  std::atomic<bool> jobReturned{false};
  {
    CWindowQueue window;
    CTransferRunner runner([&](CTransferControl::Call call) { window.Post(std::move(call)); });
    ASSERT_TRUE(runner.Start([&](const CTransferControl& control) {
      while (!control.Cancelled()) std::this_thread::yield();
      jobReturned = true;
      return CTransferControl::Call();
    }));
  }
  EXPECT_TRUE(jobReturned.load());

  CWindowQueue window;
  CTransferRunner runner([&](CTransferControl::Call call) { window.Post(std::move(call)); });
  ASSERT_TRUE(runner.Start([](const CTransferControl&) -> CTransferControl::Call { throw std::runtime_error("x"); }));
  ASSERT_TRUE(window.RunUntil([&] { return !runner.IsRunning(); }));
}

}  // namespace
