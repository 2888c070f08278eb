#pragma once
// A point in time that bounds one operation; VISA's infinite time-out (-1)
// gives a deadline that never passes. A time-out is the least time an
// operation waits before it fails, never the most it may take.
#include <chrono>
#include <climits>

#include "sys/wintypes.h"

namespace vek::visa {

inline constexpr LONG kInfiniteTimeout = -1;

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline After(LONG timeout_ms) {
    Deadline d = AtFirstUse(timeout_ms);
    d.Start();
    return d;
  }

  // The same, counted from the first time it is asked: an operation that
  // mostly finishes without waiting (a send into an empty socket buffer)
  // then never reads the clock, and one that waits starts its time-out a
  // moment late, which only lengthens it. Only for an operation whose first
  // step cannot wait: one that may wait before it asks (a receive with the
  // socket's own time-out) would start its time-out only after that wait.
  static Deadline AtFirstUse(LONG timeout_ms) {
    Deadline d;
    d.infinite_ = timeout_ms < 0;
    d.timeout_ms_ = timeout_ms;
    return d;
  }

  // A time-out of 0: the operation may not wait at all.
  bool Immediate() const { return timeout_ms_ == 0; }

  // Starts it now unless it has started.
  void Start() const {
    if (started_ || infinite_) return;
    at_ = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    started_ = true;
  }

  bool Passed() const {
    if (infinite_) return false;
    Start();
    return Clock::now() >= at_;
  }
  // Milliseconds left for poll(): -1 when infinite, 0 when passed, rounded up
  // so a wait never ends before the deadline.
  int PollTimeout() const {
    if (infinite_) return -1;
    Start();
    auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

 private:
  bool infinite_ = false;
  LONG timeout_ms_ = 0;
  mutable bool started_ = false;
  mutable Clock::time_point at_{};
};

}  // namespace vek::visa
