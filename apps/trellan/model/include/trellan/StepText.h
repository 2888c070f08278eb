#pragma once
// The text of one step in a *.tlan file. Normal programs:
//   "%0.4f,[%hu:%hu:%0.3f],%d,%d,%d,%d"  Value, Hours, Minutes, Seconds, Input, Ramp, Trig, Pause
// the fast program (no Ramp, no Pause):
//   "%0.4f,%d,%d,[%hu:%hu:%0.3f]"        Value, Input, Trig, Hours, Minutes, Seconds
// Reading scans a default step; the scan stops at the first character that
// does not fit and the later fields keep their defaults.
#include <cstddef>
#include <string>
#include <string_view>

#include "trellan/StepData.h"

namespace vek::trellan {

// Room FormatStepTo needs.
inline constexpr std::size_t kStepTextCapacity = 1024;

char* FormatStepTo(char* first, const STEPDATA& step, bool fast);
std::string FormatStep(const STEPDATA& step, bool fast);
// The step a text gives; `valueRead` (when given) tells whether its value
// could be read (when not, the whole step keeps its defaults).
STEPDATA ScanStep(std::string_view text, bool fast, bool* valueRead = nullptr);
// The step at the start of text when it is in the writer's own form (digits,
// a point, a minus sign; no blanks, exponents or long numbers), with the
// number of characters it takes in `used`; false for anything else. Where it
// gives true, ScanStep of those characters gives the same step.
bool ScanPlainStep(std::string_view text, bool fast, STEPDATA& step, std::size_t& used);

}  // namespace vek::trellan
