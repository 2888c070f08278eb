// The wait of the lock shared between processes: how long it may last.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "sys/file_lock.h"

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

}  // namespace
