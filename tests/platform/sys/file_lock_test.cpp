// The wait of the lock shared between processes: how long it may last.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/child_process.h"
#include "sys/file_lock.h"
#include "sys/state.h"
#include "testsupport/state.h"

namespace {

using namespace std::chrono;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LockTimeout, AnyValueOfTheVariableGivesAWaitTheClockCanCount) {
  struct Case {
    const char* text;
    milliseconds at_least;
  } cases[] = {
      {nullptr, seconds(10)},
      {"", seconds(10)},
      {"250", milliseconds(250)},
      {"-5", seconds(10)},
      {"12ms", seconds(10)},
      {"9223372036854775807", hours(24 * 365)},         // the largest long
      {"99999999999999999999999999", hours(24 * 365)},  // beyond it
      {"9223372036854776", hours(24 * 365)},            // just too large for the clock's nanoseconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(unset)");
    ScopedEnv env("VEK_LOCK_TIMEOUT_MS", c.text);
    const milliseconds timeout = vek::sys::DefaultLockTimeout();
    EXPECT_GE(timeout, c.at_least);
    // The wait is counted in the clock's own unit: it must fit there.
    EXPECT_LE(timeout, duration_cast<milliseconds>(steady_clock::duration::max()));
  }
}

TEST(LockTimeout, DeadlineOfAnyWaitLiesAheadAndTheLongestNeverComes) {
  const milliseconds cases[] = {milliseconds(0), milliseconds(1), hours(1),
                                duration_cast<milliseconds>(steady_clock::duration::max()), milliseconds::max()};
  for (milliseconds timeout : cases) {
    SCOPED_TRACE(timeout.count());
    const steady_clock::time_point before = steady_clock::now();
    const steady_clock::time_point deadline = vek::sys::DeadlineAfter(timeout);
    const steady_clock::time_point after = steady_clock::now();
    EXPECT_GE(deadline, before);
    if (timeout <= hours(1)) {
      EXPECT_GE(deadline - before, timeout);
      EXPECT_LE(deadline - after, timeout);
    }
  }
  EXPECT_EQ(vek::sys::DeadlineAfter(milliseconds::max()), steady_clock::time_point::max());
}

// The lock is its taker's only: a child forked while it is held (one that
// never touches the lock) keeps nothing of it, so a killed holder's lock is
// free at once while that child lives.
TEST(FileLockAcrossFork, AKilledHoldersLockIsFreeWhileItsChildLives) {
  vek::test::ScopedStateDir state;
  const auto path = vek::sys::LockDir() / "store.lock";
  vek::test::ProcessSignal locked;
  int helper_wait[2];
  ASSERT_EQ(pipe(helper_wait), 0);
  const pid_t holder = vek::test::ForkChild([&] {
    close(helper_wait[1]);
    vek::sys::FileLock lock(path, milliseconds(0));
    if (fork() == 0) {
      pollfd p{helper_wait[0], POLLIN, 0};
      poll(&p, 1, 60000);  // until the test closes its end
      _exit(0);
    }
    locked.Raise();
    pause();
    return 0;
  });
  close(helper_wait[0]);
  ASSERT_TRUE(locked.Wait());
  kill(holder, SIGKILL);
  EXPECT_EQ(vek::test::WaitChild(holder), 128 + SIGKILL);
  EXPECT_NO_THROW(vek::sys::FileLock(path, milliseconds(0)));
  pollfd p{helper_wait[1], POLLOUT, 0};
  ASSERT_EQ(poll(&p, 1, 0), 1);
  EXPECT_EQ(p.revents & POLLERR, 0) << "the helper was gone";
  close(helper_wait[1]);
}

}  // namespace
