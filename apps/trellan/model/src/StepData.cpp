/*
 * Converts a step's time between hours, minutes and seconds and one count of seconds held in a
 * float.
 */
#include "trellan/StepData.h"

#include <cmath>

namespace vek::trellan {

float TimeToSeconds(std::uint16_t hours, std::uint16_t minutes, float seconds) {
  float total = static_cast<float>(hours) * 3600.0f;
  total = total + static_cast<float>(minutes) * 60.0f;
  total = total + seconds;
  return total;
}

STEPTIME SecondsToTime(float seconds) {
  STEPTIME time;
  if (!(seconds > 0.0f)) return time;  // NaN, zero and negative
  // The first count past the largest time; from here on the result is held just below it, which
  // also keeps the cast below in range.
  constexpr float kLimit = (static_cast<float>(kMaxStepHours) + 1.0f) * 3600.0f;
  if (seconds >= kLimit) {
    time.Hours = kMaxStepHours;
    time.Minutes = 59;
    time.Seconds = 59.999f;
    return time;
  }
  // 3725.5 gives whole 3725, so 1 hour, 2 minutes and a remainder of 5.5 seconds.
  const auto whole = static_cast<std::uint32_t>(seconds);
  time.Hours = static_cast<std::uint16_t>(whole / 3600u);
  time.Minutes = static_cast<std::uint16_t>((whole % 3600u) / 60u);
  time.Seconds = seconds - static_cast<float>(time.Hours) * 3600.0f -
                 static_cast<float>(time.Minutes) * 60.0f;
  return time;
}

}  // namespace vek::trellan
