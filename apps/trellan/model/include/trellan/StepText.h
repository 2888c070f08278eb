#pragma once
// The text of one step in a *.tlan file. Normal programs:
//   "%0.4f,[%hu:%hu:%0.3f],%d,%d,%d,%d"  Value, Hours, Minutes, Seconds, Input, Ramp, Trig, Pause
// the fast program (no Ramp, no Pause):
//   "%0.4f,%d,%d,[%hu:%hu:%0.3f]"        Value, Input, Trig, Hours, Minutes, Seconds
// Reading scans a default step; the scan stops at the first character that
// does not fit and the later fields keep their defaults.
#include <string>
#include <string_view>

#include "trellan/StepData.h"

namespace vek::trellan {

// Room FormatStepTo needs.
inline constexpr std::size_t kStepTextCapacity = 1024;

char* FormatStepTo(char* first, const STEPDATA& step, bool fast);
std::string FormatStep(const STEPDATA& step, bool fast);
STEPDATA ScanStep(std::string_view text, bool fast);

}  // namespace vek::trellan
