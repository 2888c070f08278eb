/*
 * Narrows the driver's self-test result by clamping: 65536 becomes 32767, where truncation would
 * give 0.
 */
#include "self_test.h"

#include <algorithm>
#include <limits>

namespace quvek {

ViInt16 SelfTestResult(LONG result) {
  constexpr LONG kMin = std::numeric_limits<ViInt16>::min();
  constexpr LONG kMax = std::numeric_limits<ViInt16>::max();
  return static_cast<ViInt16>(std::clamp(result, kMin, kMax));
}

}  // namespace quvek
