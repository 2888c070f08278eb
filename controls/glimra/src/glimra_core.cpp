/*
 * Holds the animation state and reports each Run and Stop to the listener.
 */
#include "glimra_core.h"

#include <algorithm>

#include "glimra/glimra.h"

namespace vek::glimra {

bool GlimraCore::ValidRate(LONG rate) { return rate >= kGlimraMinRate && rate <= kGlimraMaxRate; }

bool GlimraCore::SetTimerRate(LONG rate) {
  if (!ValidRate(rate)) return false;
  rate_ = rate;
  return true;
}

void GlimraCore::Run() {
  running_ = true;
  // The period is fixed here: rate 0 gives 10 ms, and a rate set later waits for the next Run.
  period_ = std::max(std::chrono::milliseconds(rate_), kMinPeriod);
  Tell();
}

void GlimraCore::Stop() {
  running_ = false;
  Tell();
}

void GlimraCore::Step() {
  if (frame_count_ <= 0) return;
  // With ten frames, index 9 wraps to 0.
  index_ = index_ + 1 >= frame_count_ ? 0 : index_ + 1;
}

void GlimraCore::Tell() const {
  if (listener_) listener_(running_, period_);
}

}  // namespace vek::glimra
