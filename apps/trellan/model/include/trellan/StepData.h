#pragma once
// The editor names the shared step record and its time conversions as its own.
#include "appcommon/StepData.h"

namespace vek::trellan {

using app::DecimalOf;
using app::kMaxStepHours;
using app::SecondsToTime;
using app::STEPDATA;
using app::STEPTIME;
using app::TimeToSeconds;

}  // namespace vek::trellan
