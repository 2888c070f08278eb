/*
 * Checks a counting semaphore that is found by name, within one process and between a parent and
 * its forked child. Wait tells by its result whether it took a count within the given
 * milliseconds, and Post gives one back. A child reports through its exit code, which the parent
 * checks with WaitChild.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "support/child_process.h"
#include "sys/shared_memory.h"
#include "testsupport/state.h"

namespace {

using vek::sys::NamedSemaphore;
using vek::test::ForkChild;
using vek::test::ProcessSignal;
using vek::test::WaitChild;

class NamedSemaphoreTest : public ::testing::Test {
 protected:
  vek::test::ScopedStateDir state_;
};

TEST_F(NamedSemaphoreTest, CountsAndTimesOut) {
  auto semaphore = NamedSemaphore::CreateOrOpen("qu-ivi-c-00000001", 1);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_TRUE(semaphore->Wait(0));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(semaphore->Wait(50));
  // Allows 5 ms less than the 50 asked for.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  // Two posts raise the count from 0 to 2, so the next two waits succeed, the infinite one without
  // blocking, and the third fails.
  semaphore->Post();
  semaphore->Post();
  EXPECT_TRUE(semaphore->Wait(0));
  EXPECT_TRUE(semaphore->Wait(NamedSemaphore::kInfinite));
  EXPECT_FALSE(semaphore->Wait(0));
}

TEST_F(NamedSemaphoreTest, MaximumCountHoldsAgainstExtraPosts) {
  auto semaphore = NamedSemaphore::CreateOrOpen("lock", 1, 1);
  ASSERT_NE(semaphore, nullptr);
  semaphore->Post();  // already at its maximum
  EXPECT_TRUE(semaphore->Wait(0));
  EXPECT_FALSE(semaphore->Wait(0));
  // An initial count above the maximum yields no semaphore.
  EXPECT_EQ(NamedSemaphore::CreateOrOpen("bad", 2, 1), nullptr);
}

TEST_F(NamedSemaphoreTest, SharedWithAnotherProcess) {
  auto semaphore = NamedSemaphore::CreateOrOpen("GPIB0::1::INSTR lock", 0);
  ASSERT_NE(semaphore, nullptr);
  ProcessSignal opened;
  pid_t child = ForkChild([&] {
    auto own = NamedSemaphore::CreateOrOpen("GPIB0::1::INSTR lock", 5);  // exists: stays 0
    if (!own) return 1;
    opened.Raise();
    if (!own->Wait(10000)) return 2;  // until the parent posts
    own->Post();
    return 0;
  });
  ASSERT_TRUE(opened.Wait());
  // Must come before the post: it fails only if the child's initial count of 5 was ignored.
  EXPECT_FALSE(semaphore->Wait(20));
  semaphore->Post();
  ASSERT_EQ(WaitChild(child), 0);
  EXPECT_TRUE(semaphore->Wait(0));
  EXPECT_FALSE(semaphore->Wait(0));
}

TEST_F(NamedSemaphoreTest, CountOfACrashedHolderDoesNotStay) {
  pid_t child = ForkChild([] {
    auto semaphore = NamedSemaphore::CreateOrOpen("qu-ivi-c-00000002", 1, 1);
    if (!semaphore || !semaphore->Wait(0)) return 1;
    // Gives up ownership without running the destructor, so the child exits with the count still
    // taken.
    semaphore.release();  // dies holding the lock
    return 0;
  });
  ASSERT_EQ(WaitChild(child), 0);
  auto semaphore = NamedSemaphore::CreateOrOpen("qu-ivi-c-00000002", 1, 1);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_TRUE(semaphore->Wait(0));
}

}  // namespace
