#pragma once
// What the editor knows per model type, one row each: what a program and its
// steps may hold, the fast program's limits, the programs offered and what
// the instrument check reads. Everything in the editor that differs between
// models asks this table.
#include "quelmorvek/quelmorvek.h"
#include "sys/wintypes.h"

namespace vek::trellan {

// Fast-program time slice limits in seconds.
struct TIMESLICELIMITS {
  double Min;
  double Max;
};

struct MODELTRAITS {
  LONG ModelType;
  bool ProgramRanges;       // a program chooses its current and voltage range
  bool StepTrigger;         // a step has a trigger flag
  bool FastStepTimes;       // the fast program's steps have times of their own
  int FastEndAddressMax;    // the fast program's largest end address
  TIMESLICELIMITS TimeSlice;
  int LastNormal;           // normal programs 1 .. LastNormal offered (the fast one always)
  bool ReadsSerialNumber;   // the check reads it with "*IDN?"; every other model keeps "0"
};

// The row of a model type; a type of no row (0: not checked yet) gets the
// single-channel SCPI models' row without the serial number.
const MODELTRAITS& ModelTraitsOf(LONG modelType);

}  // namespace vek::trellan
