#pragma once
// A point in time that bounds one operation; VISA's infinite time-out (-1)
// gives a deadline that never passes.
#include <chrono>
#include <climits>

#include "sys/wintypes.h"

namespace vek::visa {

inline constexpr LONG kInfiniteTimeout = -1;

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  static Deadline After(LONG timeout_ms) {
    Deadline d;
    if (timeout_ms < 0) {
      d.infinite_ = true;
    } else {
      d.at_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
    }
    return d;
  }

  bool Passed() const { return !infinite_ && Clock::now() >= at_; }
  // Milliseconds left for poll(): -1 when infinite, 0 when passed, rounded up
  // so a wait never ends before the deadline.
  int PollTimeout() const {
    if (infinite_) return -1;
    auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

 private:
  bool infinite_ = false;
  Clock::time_point at_{};
};

}  // namespace vek::visa
