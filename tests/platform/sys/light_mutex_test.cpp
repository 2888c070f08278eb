#include "sys/light_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Threads that hold the lock across a read and a later write of the same
// counter lose no increment, and no two are ever inside at once, however
// often they contend.
TEST(LightMutex, KeepsContendingThreadsApart) {
  vek::sys::LightMutex mutex;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<vek::sys::LightMutex> guard(mutex);
        if (inside.fetch_add(1) != 0) overlapped = true;
        const long seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // hold it while others queue up
        counter = seen + 1;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(LightMutex, TryLockFailsWhileHeldAndSucceedsAfter) {
  vek::sys::LightMutex mutex;
  ASSERT_TRUE(mutex.try_lock());
  bool other = true;
  std::thread([&] { other = mutex.try_lock(); }).join();
  EXPECT_FALSE(other);
  mutex.unlock();
  std::thread([&] {
    other = mutex.try_lock();
    if (other) mutex.unlock();
  }).join();
  EXPECT_TRUE(other);
}

}  // namespace
