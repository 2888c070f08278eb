#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "trellan/Program.h"
#include "trellan/XmlDocData.h"

namespace {

using namespace vek::trellan;

TEST(TrellanStepTime, SplitAndJoin) {
  const STEPTIME t = SecondsToTime(3661.5f);
  EXPECT_EQ(t.Hours, 1);
  EXPECT_EQ(t.Minutes, 1);
  EXPECT_FLOAT_EQ(t.Seconds, 1.5f);
  EXPECT_FLOAT_EQ(TimeToSeconds(1, 1, 1.5f), 3661.5f);

  const STEPTIME fraction = SecondsToTime(59.999f);
  EXPECT_EQ(fraction.Hours, 0);
  EXPECT_EQ(fraction.Minutes, 0);
  EXPECT_FLOAT_EQ(fraction.Seconds, 59.999f);

  const STEPTIME longest = SecondsToTime(65535.0f * 3600.0f);
  EXPECT_EQ(longest.Hours, 65535);
  EXPECT_EQ(longest.Minutes, 0);
}

TEST(TrellanStepTime, OutOfRangeTimesAreClamped) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -5.0f, -0.5f,
                    -std::numeric_limits<float>::infinity()}) {
    const STEPTIME t = SecondsToTime(bad);
    EXPECT_EQ(t.Hours, 0) << bad;
    EXPECT_EQ(t.Minutes, 0) << bad;
    EXPECT_EQ(t.Seconds, 0.0f) << bad;
  }
  for (float huge : {65536.0f * 3600.0f, 1e12f, std::numeric_limits<float>::infinity()}) {
    const STEPTIME t = SecondsToTime(huge);
    EXPECT_EQ(t.Hours, 65535) << huge;
    EXPECT_EQ(t.Minutes, 59) << huge;
    EXPECT_FLOAT_EQ(t.Seconds, 59.999f) << huge;
  }
}

// A program with count steps whose values are 1, 2, 3, ...
std::unique_ptr<CProgram> MakeProgram(int number, int count) {
  auto program = std::make_unique<CProgram>();
  program->Number = number;
  program->Mode = number == kFastProgram ? u"FCR" : u"NCV";
  program->Memo = u"memo";
  program->Loop = 7;
  program->Chain = 3;
  program->TimeSlice = 0.5f;
  program->Vrange = 1;
  for (int i = 0; i < count; ++i) {
    auto step = std::make_unique<STEPDATA>();
    step->Value = static_cast<float>(i + 1);
    step->Ramp = 1;
    step->Pause = 1;
    program->Steps.Add(std::move(step));
  }
  return program;
}

TEST(TrellanProgram, CopyIntoTheFastProgramFillsUpTo1024Steps) {
  const auto source = MakeProgram(3, 10);
  CProgram fast;
  fast.Number = kFastProgram;
  fast.CopyFrom(*source, false);
  EXPECT_EQ(fast.Number, kFastProgram) << "the destination keeps its number";
  EXPECT_EQ(fast.Mode, u"NCV");
  EXPECT_EQ(fast.Memo, u"memo");
  EXPECT_EQ(fast.Loop, 7);
  EXPECT_EQ(fast.Vrange, 1);
  ASSERT_EQ(fast.Steps.GetCount(), 1024);
  EXPECT_EQ(fast.EndAdrs, 10);
  EXPECT_FLOAT_EQ(fast.Steps.GetAt(9)->Value, 10.0f);
  EXPECT_EQ(fast.Steps.GetAt(9)->Pause, 1) << "steps are copied whole";
  EXPECT_NE(fast.Steps.GetAt(0), source->Steps.GetAt(0)) << "copies, not shared records";
  const STEPDATA* padded = fast.Steps.GetAt(10);
  EXPECT_EQ(padded->Value, 0.0f);
  EXPECT_EQ(padded->Input, 1);
  EXPECT_EQ(padded->Ramp, 0);
}

TEST(TrellanProgram, FastEndAddressStaysWithinItsSteps) {
  const struct {
    int sourceSteps;
    std::uint16_t sourceEnd;
    std::uint16_t expectedEnd;
  } cases[] = {
      {1024, 500, 500},   // from the fast program: copied unchanged
      {0, 0, 1},          // an empty source still runs one step
      {1024, 0, 1},
      {1024, 5000, 1024},
      {1100, 1100, 1100},
  };
  for (const auto& c : cases) {
    auto source = MakeProgram(kFastProgram, c.sourceSteps);
    source->EndAdrs = c.sourceEnd;
    CProgram fast;
    fast.Number = kFastProgram;
    fast.CopyFrom(*source, false);
    EXPECT_EQ(fast.EndAdrs, c.expectedEnd) << c.sourceSteps << " steps, end " << c.sourceEnd;
    EXPECT_EQ(fast.Steps.GetCount(), std::max(c.sourceSteps, 1024));
  }
}

TEST(TrellanProgram, CopyIntoANormalProgramNeverPads) {
  const auto source = MakeProgram(kFastProgram, 10);
  source->EndAdrs = 0;
  CProgram normal;
  normal.Number = 4;
  normal.Steps.Add(std::make_unique<STEPDATA>());
  normal.CopyFrom(*source, false);
  EXPECT_EQ(normal.Steps.GetCount(), 10);
  EXPECT_EQ(normal.EndAdrs, 0);
  EXPECT_EQ(normal.Number, 4);
  normal.CopyFrom(*source, true);
  EXPECT_EQ(normal.Number, kFastProgram);
  normal.CopyFrom(normal, false);
  EXPECT_EQ(normal.Steps.GetCount(), 1024) << "a copy onto itself changes nothing";
}

TEST(TrellanDocData, DefaultsAndTheSharedStepBudget) {
  CXmlDocData data;
  data.ResetPrograms();
  ASSERT_EQ(data.Programs().GetCount(), kProgramCount);
  for (int n = 1; n <= kProgramCount; ++n) {
    const CProgram* program = data.GetProgram(n);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->Number, n);
    EXPECT_EQ(program->Crange, 2);
    EXPECT_FLOAT_EQ(program->TimeSlice, 0.1f);
  }
  EXPECT_EQ(data.GetProgram(11)->Steps.GetCount(), 1024);
  EXPECT_EQ(data.GetProgram(11)->Steps.Fast, 1);
  EXPECT_EQ(data.GetProgram(1)->Steps.Fast, 0);
  EXPECT_EQ(data.GetNspStepCount(), 0) << "program 11 does not count";
  data.GetProgram(2)->Steps.Add(std::make_unique<STEPDATA>());
  data.GetProgram(10)->Steps.Add(std::make_unique<STEPDATA>());
  EXPECT_EQ(data.GetNspStepCount(), 2);
}

}  // namespace
