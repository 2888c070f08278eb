#pragma once
// The window-free heart of the control: the rate, the frame index and the
// timer's state. Whoever draws the control runs the actual timer: it listens
// for start and stop and calls Step on each tick.
#include <chrono>
#include <functional>

#include "sys/wintypes.h"

namespace vek::glimra {

inline constexpr LONG kDefaultTimerRate = 1000;
// The shortest period the timer runs at, whatever the rate says.
inline constexpr std::chrono::milliseconds kMinPeriod{10};

class GlimraCore {
 public:
  // running, and the period to run at
  using TimerListener = std::function<void(bool, std::chrono::milliseconds)>;

  explicit GlimraCore(int frame_count) : frame_count_(frame_count) {}

  static bool ValidRate(LONG rate);
  LONG TimerRate() const { return rate_; }
  // False (and nothing changes) outside 0..65535.
  bool SetTimerRate(LONG rate);

  int Index() const { return index_; }
  int FrameCount() const { return frame_count_; }
  bool Running() const { return running_; }
  // The period of the running timer (taken from the rate at Run).
  std::chrono::milliseconds Period() const { return period_; }

  void Run();
  void Stop();
  void Reset() { index_ = 0; }
  // One timer tick: the next frame, cyclically over the frames present.
  void Step();

  // One listener (the widget); null to detach.
  void SetTimerListener(TimerListener listener) { listener_ = std::move(listener); }

 private:
  void Tell() const;

  int frame_count_;
  LONG rate_ = kDefaultTimerRate;
  int index_ = 0;
  bool running_ = false;
  std::chrono::milliseconds period_{kDefaultTimerRate};
  TimerListener listener_;
};

}  // namespace vek::glimra
