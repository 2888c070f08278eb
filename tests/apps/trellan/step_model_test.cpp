/*
 * Tests the step and program model below the user interface: splitting and joining times, copying
 * programs and the defaults of a new document. The time tests follow a value from the typed field
 * through the step record and its text form to the number sent to the instrument, and require
 * exact milliseconds throughout. The program tests rest on one distinction: program 11 is filled
 * up to at least 1024 steps and has an end address, while programs 1 to 10 hold just the steps
 * they are given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "appcommon/ValueEditCore.h"
#include "text/number_text.h"
#include "trellan/Program.h"
#include "trellan/StepText.h"
#include "trellan/TransferTexts.h"
#include "trellan/XmlDocData.h"

namespace {

using namespace vek::trellan;

TEST(TrellanStepTime, SplitAndJoin) {
  const STEPTIME t = SecondsToTime(3661.5f);
  EXPECT_EQ(t.Hours, 1);
  EXPECT_EQ(t.Minutes, 1);
  EXPECT_FLOAT_EQ(t.Seconds, 1.5f);
  EXPECT_EQ(TimeToSeconds(1, 1, 1.5f), 3661.5);

  const STEPTIME fraction = SecondsToTime(59.999f);
  EXPECT_EQ(fraction.Hours, 0);
  EXPECT_EQ(fraction.Minutes, 0);
  EXPECT_FLOAT_EQ(fraction.Seconds, 59.999f);

  // The hours field has 16 bits, so 65535 is its largest value. The product, 235926000, is a
  // multiple of 16, the spacing of single-precision numbers at that size, so it arrives without
  // rounding.
  const STEPTIME longest = SecondsToTime(65535.0f * 3600.0f);
  EXPECT_EQ(longest.Hours, 65535);
  EXPECT_EQ(longest.Minutes, 0);
}

// A time in whole milliseconds as the instrument gets it: four decimals.
std::string MillisecondsText(std::int64_t ms) {
  std::string fraction = std::to_string(ms % 1000);
  // Leading zeros keep the place value: 7 ms gives "7", then "007", and the result is "0.0070". A
  // remainder below 1000 has at most three digits, so the count of zeros cannot go negative.
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(ms / 1000) + "." + fraction + "0";
}

// Hours and minutes where the total crosses a power of two seconds (where a
// single-precision sum gets coarser), a step either side, and the ends.
std::vector<std::pair<std::uint16_t, std::uint16_t>> HandOverHoursAndMinutes() {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs = {{0, 0}, {0, 59}, {999, 0}, {999, 59}};
  // The edges run from 64 s upwards. For k = 21 the edge is 2097152 s, or 582 h 32 min and a rest,
  // and the minutes 31 to 33 are added. For k = 22 it lies above 999 hours, so the check below
  // drops all three.
  for (int k = 6; k <= 22; ++k) {
    const std::int64_t edge = std::int64_t{1} << k;
    for (std::int64_t minute = edge / 60 - 1; minute <= edge / 60 + 1; ++minute)
      if (minute >= 0 && minute / 60 <= 999)
        pairs.emplace_back(static_cast<std::uint16_t>(minute / 60), static_cast<std::uint16_t>(minute % 60));
  }
  return pairs;
}

// Every time the step sheet accepts (0 to 999 h, 0 to 59 min, 0 to 59.999 s
// in milliseconds) reaches the instrument exactly, after the sheet took the
// seconds and the file kept them: every millisecond of the seconds field
// with hours and minutes around each power of two seconds.
TEST(TrellanStepTime, EveryTimeTheSheetAcceptsIsExactToTheMillisecond) {
  // The locale is fixed to a decimal point, so the typed text is read the same way on every
  // machine.
  vek::app::CValueEditCore seconds(vek::app::CLocaleInfo(u'.', u','));
  seconds.SetFloatRange(0.0f, 59.999f, 3, false);
  const auto pairs = HandOverHoursAndMinutes();
  for (std::int64_t ms = 0; ms < 60000; ++ms) {
    std::string typed = MillisecondsText(ms);
    // The instrument's text has four decimals and the field takes three, so the last 0 is removed:
    // "59.9990" becomes "59.999".
    typed.pop_back();
    const std::u16string field(typed.begin(), typed.end());
    ASSERT_TRUE(seconds.IsValidText(field)) << typed;
    STEPDATA step;
    // From here on the seconds are a single-precision number, as in a real step record, so its
    // rounding is part of what is tested.
    step.Seconds = seconds.GetFloat(field);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      step.Hours = pairs[i].first;
      step.Minutes = pairs[i].second;
      // Odd milliseconds use the fast text form and even ones the normal form. Both are covered
      // without running the 60000 times 52 combinations twice.
      const bool fast = (ms & 1) != 0;
      const STEPDATA back = ScanStep(FormatStep(step, fast), fast);
      // The 64-bit factor is needed: 999:59:59.999 is 3599999999 ms, more than a 32-bit int can
      // hold.
      const std::int64_t expected = (step.Hours * 3600 + step.Minutes * 60) * std::int64_t{1000} + ms;
      // The comparison is made on the text, as the instrument receives it. ASSERT stops at the
      // first mismatch, where EXPECT could report millions.
      ASSERT_EQ(vek::text::FormatFixed(TimeToSeconds(back.Hours, back.Minutes, back.Seconds), 4),
                MillisecondsText(expected))
          << step.Hours << ":" << step.Minutes << ":" << typed;
    }
  }
  // The times the sums lost most at, and the longest time the sheet takes.
  const struct {
    std::uint16_t h, m;
    float s;
    const char* text;
  } cases[] = {{600, 0, 0.1f, "2160000.1000"},
               {5, 0, 0.001f, "18000.0010"},
               {1, 2, 3.456f, "3723.4560"},
               {999, 59, 59.999f, "3599999.9990"}};
  for (const auto& c : cases) EXPECT_EQ(vek::text::FormatFixed(TimeToSeconds(c.h, c.m, c.s), 4), c.text);
}

// The Transfer page's time of one loop is the sum of the step times to the
// millisecond, however many and however long the steps are.
TEST(TrellanStepTime, TheTimePerLoopIsTheExactSum) {
  const auto step = [](std::uint16_t h, std::uint16_t m, float s) {
    auto record = std::make_unique<STEPDATA>();
    record->Hours = h;
    record->Minutes = m;
    record->Seconds = s;
    return record;
  };
  const vek::app::CLocaleInfo point(u'.', u',');
  CProgram program;
  program.Number = 1;
  // 2160000.1 + 18000.001 + 1.501 gives 2178001.602. Added in single precision, the thousandths
  // would be lost after the first step.
  program.Steps.Add(step(600, 0, 0.1f));
  program.Steps.Add(step(5, 0, 0.001f));
  program.Steps.Add(step(0, 0, 1.501f));
  EXPECT_NE(FormatProgramInfo(ComputeProgramInfo(program), point).find(u"Total Time / Loop = 2178001.602\n"),
            std::u16string::npos);

  CProgram longest;
  longest.Number = 2;
  // 256 times 3599999.999 is 921599999.744: the missing millisecond of each step adds up to 0.256
  // s and must still show in the total.
  for (int i = 0; i < 256; ++i) longest.Steps.Add(step(999, 59, 59.999f));
  EXPECT_NE(FormatProgramInfo(ComputeProgramInfo(longest), point).find(u"Total Time / Loop = 921599999.744\n"),
            std::u16string::npos);

  CProgram shortest;
  shortest.Number = 3;
  for (int i = 0; i < 256; ++i) shortest.Steps.Add(step(0, 0, 0.001f));
  EXPECT_NE(FormatProgramInfo(ComputeProgramInfo(shortest), point).find(u"Total Time / Loop = 0.256\n"),
            std::u16string::npos);

  // The fast program's time comes from the slice and the end address, not from the step times,
  // which are 0 here: 1024 times 0.000025 is 0.0256, shown as 0.026.
  CProgram fast;
  fast.Number = kFastProgram;
  fast.TimeSlice = 0.000025f;
  fast.EndAdrs = 1024;
  for (int i = 0; i < 1024; ++i) fast.Steps.Add(step(0, 0, 0.0f));
  EXPECT_NE(FormatProgramInfo(ComputeProgramInfo(fast), point).find(u"Total Time / Loop = 0.026\n"),
            std::u16string::npos);
}

TEST(TrellanStepTime, OutOfRangeTimesAreClamped) {
  // NaN compares false with every number, so a plain test for less than zero would let it through
  // to the integer conversion.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), -5.0f, -0.5f,
                    -std::numeric_limits<float>::infinity()}) {
    const STEPTIME t = SecondsToTime(bad);
    EXPECT_EQ(t.Hours, 0) << bad;
    EXPECT_EQ(t.Minutes, 0) << bad;
    EXPECT_EQ(t.Seconds, 0.0f) << bad;
  }
  // The first value is one hour past what the hours field can hold. It must stop at
  // 65535:59:59.999 and not wrap round to 0 hours.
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
  // The fields get values unlike those of a new program, so a field that is not copied shows up in
  // the tests.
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
  // ASSERT guards the reads at index 9 and 10 below: 9 is the last copied step and 10 the first
  // one added as padding.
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

// The end address is held between 1 and the final step count, which is the larger of the source's
// count and 1024. So 0 becomes 1 and 5000 becomes 1024, but 1100 stays because the copy has 1100
// steps.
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
  // This step must be gone after the copy: a count of 10, not 11, shows that the list is replaced
  // and not appended to.
  normal.Steps.Add(std::make_unique<STEPDATA>());
  normal.CopyFrom(*source, false);
  EXPECT_EQ(normal.Steps.GetCount(), 10);
  EXPECT_EQ(normal.EndAdrs, 0);
  EXPECT_EQ(normal.Number, 4);
  // With true the number is copied as well, so the program becomes number 11 and is padded to 1024
  // steps.
  normal.CopyFrom(*source, true);
  EXPECT_EQ(normal.Number, kFastProgram);
  // A copy that emptied its own list before reading the source would lose all steps here.
  normal.CopyFrom(normal, false);
  EXPECT_EQ(normal.Steps.GetCount(), 1024) << "a copy onto itself changes nothing";
}

TEST(TrellanDocData, DefaultsAndTheSharedStepBudget) {
  CXmlDocData data;
  data.ResetPrograms();
  ASSERT_EQ(data.Programs().GetCount(), kProgramCount);
  // Program numbers start at 1, and number 11 is the last.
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
  // Programs 2 and 10 get one step each. The count of 2 shows that the budget is a sum over the
  // normal programs, program 10 included.
  data.GetProgram(2)->Steps.Add(std::make_unique<STEPDATA>());
  data.GetProgram(10)->Steps.Add(std::make_unique<STEPDATA>());
  EXPECT_EQ(data.GetNspStepCount(), 2);
}

}  // namespace
