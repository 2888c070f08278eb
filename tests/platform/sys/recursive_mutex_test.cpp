#include "sys/recursive_mutex.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

template <class Mutex>
class SessionMutexes : public ::testing::Test {};
using MutexTypes = ::testing::Types<vek::sys::RecursiveMutex>;
TYPED_TEST_SUITE(SessionMutexes, MutexTypes);

// Threads that hold the lock across a read and a later write of the same
// counter lose no increment, and no two are ever inside at once, however
// often they contend.
TYPED_TEST(SessionMutexes, KeepContendingThreadsApart) {
  TypeParam mutex;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<TypeParam> guard(mutex);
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

TYPED_TEST(SessionMutexes, TryLockFailsWhileHeldAndSucceedsAfter) {
  TypeParam mutex;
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

// The holder takes it again as often as it likes; another thread gets it
// only once every lock has been given back.
TEST(RecursiveMutex, TheHolderReentersAndOthersWaitForTheLastUnlock) {
  vek::sys::RecursiveMutex mutex;
  mutex.lock();
  mutex.lock();
  ASSERT_TRUE(mutex.try_lock());
  const auto OtherGetsIt = [&] {
    bool got = false;
    std::thread([&] {
      got = mutex.try_lock();
      if (got) mutex.unlock();
    }).join();
    return got;
  };
  mutex.unlock();
  mutex.unlock();
  EXPECT_FALSE(OtherGetsIt());
  mutex.unlock();
  EXPECT_TRUE(OtherGetsIt());
  // And it is the holder's again afterwards, nested as before.
  mutex.lock();
  mutex.lock();
  mutex.unlock();
  EXPECT_FALSE(OtherGetsIt());
  mutex.unlock();
  EXPECT_TRUE(OtherGetsIt());
}

}  // namespace

namespace {

// A thread that ended while holding the lock keeps it held: a later thread
// is not its holder, even when the system gave it the same pthread id.
TEST(RecursiveMutex, ANewThreadNeverTakesOverTheLockOfAnEndedOne) {
  vek::sys::RecursiveMutex mutex;
  pthread_t ended{};
  std::thread([&] {
    ended = pthread_self();
    mutex.lock();
  }).join();
  bool reused = false, got = true;
  std::thread([&] {
    reused = pthread_equal(pthread_self(), ended) != 0;
    got = mutex.try_lock();
  }).join();
  EXPECT_FALSE(got) << (reused ? "the new thread had the ended one's pthread id" : "");
}

}  // namespace
