#include "trellan/ModelTraits.h"

#include "trellan/Program.h"

namespace vek::trellan {
namespace {

// Any model but the frame: ranges and a trigger flag per step, a fast
// program of short, equal time slices, programs 1 to 10.
constexpr MODELTRAITS kOther = {.ModelType = -1,
                                .ProgramRanges = true,
                                .StepTrigger = true,
                                .FastStepTimes = false,
                                .FastEndAddressMax = kFastStepCount,
                                .TimeSlice = {.Min = 2.5e-05, .Max = 0.1},
                                .LastNormal = kFastProgram - 1,
                                .ReadsSerialNumber = false};

// The 6T series: the check reads their serial number.
constexpr MODELTRAITS Series6T(LONG modelType) {
  MODELTRAITS row = kOther;
  row.ModelType = modelType;
  row.ReadsSerialNumber = true;
  return row;
}

// The older command set: programs 1 to 7.
constexpr MODELTRAITS Legacy(LONG modelType) {
  MODELTRAITS row = kOther;
  row.ModelType = modelType;
  row.LastNormal = 7;
  return row;
}

constexpr MODELTRAITS kModels[] = {
    Series6T(QuelmorVekModelType6T),
    Series6T(QuelmorVekModelType6TA),
    Series6T(QuelmorVekModelType6TL),
    Series6T(QuelmorVekModelType6TK),
    // The frame: no ranges or trigger flags, far longer steps with times of
    // their own, up to 255 of them, and only the fast program.
    {.ModelType = QuelmorVekModelType0Y,
     .ProgramRanges = false,
     .StepTrigger = false,
     .FastStepTimes = true,
     .FastEndAddressMax = 255,
     .TimeSlice = {.Min = 0.0001, .Max = 9999.0},
     .LastNormal = 0,
     .ReadsSerialNumber = false},
    Legacy(QuelmorVekModelType8T),
    Legacy(QuelmorVekModelType8TK),
};

}  // namespace

const MODELTRAITS& ModelTraitsOf(LONG modelType) {
  for (const MODELTRAITS& row : kModels)
    if (row.ModelType == modelType) return row;
  return kOther;
}

}  // namespace vek::trellan
