// The program and step objects: defaults, which programs a model offers, the
// checks of the header values, the step count and the memo. Nothing here is
// sent to the instrument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/channel_session.h"

namespace {
using namespace vek::test;
using ::testing::IsEmpty;
using vek::com::Bstr;
using vek::com::ComPtr;

// Sets and reads back the properties of programs and steps, and compares result codes and refusal
// texts for values out of range. The model given to Open decides which program numbers exist, how
// many steps fit and which chain targets are allowed, while the RangeCheck option switches off
// only part of the checks. Each Open starts a new session, so programs fetched before it belong to
// the old one and are fetched again. The last test holds on to such old objects on purpose, to
// show how they fail.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);
// What the range getters return on the 8T, where the setter still answers S_OK.
constexpr HRESULT kPropertyNotSupported = static_cast<HRESULT>(0x80047012);

class ProgramsModelTest : public ChannelTest {};

TEST_F(ProgramsModelTest, ANewProgramHasItsDefaults) {
  Open("6T");
  // One normal and one fast program, which must start with the same defaults.
  for (LONG number : {1, 11}) {
    auto program = Program(number);
    ASSERT_TRUE(program);
    QuelmorVekProgramModeEnum mode{};
    QuelmorVekRangeTypeEnum currentRange{}, voltageRange{};
    // These start away from the expected defaults, for example a loop of 0 against 1 and a chain
    // of -1 against 0, so a getter that writes nothing is noticed.
    LONG loop = 0, chain = -1, steps = -1;
    double time = 0, lastValue = -1;
    VARIANT_BOOL lastInput = VARIANT_TRUE;
    Bstr memo(u"x");
    ASSERT_EQ(program->get_Mode(&mode), S_OK);
    ASSERT_EQ(program->get_CurrentRange(&currentRange), S_OK);
    ASSERT_EQ(program->get_VoltageRange(&voltageRange), S_OK);
    ASSERT_EQ(program->get_Loop(&loop), S_OK);
    ASSERT_EQ(program->get_Time(&time), S_OK);
    ASSERT_EQ(program->get_ChainTo(&chain), S_OK);
    ASSERT_EQ(program->get_StepCount(&steps), S_OK);
    ASSERT_EQ(program->get_LastInputEnabled(&lastInput), S_OK);
    ASSERT_EQ(program->get_LastInputValue(&lastValue), S_OK);
    ASSERT_EQ(program->get_Memo(memo.GetAddressOf()), S_OK);
    EXPECT_EQ(mode, QuelmorVekProgramModeCC);
    EXPECT_EQ(currentRange, QuelmorVekRangeHigh);
    EXPECT_EQ(voltageRange, QuelmorVekRangeHigh);
    EXPECT_EQ(loop, 1);
    EXPECT_EQ(time, 1.0);
    EXPECT_EQ(chain, 0);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(lastInput, VARIANT_FALSE);
    EXPECT_EQ(lastValue, 0);
    // A memo never set reads as a null string, not as an empty one; the memo test relies on the
    // same difference.
    EXPECT_EQ(memo.Get(), nullptr);
  }
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(ProgramsModelTest, EachModelOffersItsProgramNumbers) {
  struct Case {
    const char* model;
    std::vector<LONG> available;
  };
  // The 8T has a gap from 8 to 10, so its fast program is still number 11 and not the next free
  // number.
  const Case cases[] = {
      {"6T", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"6TL", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"8T", {1, 2, 3, 4, 5, 6, 7, 11}},
      {"VEK-Y", {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Open(c.model);
    auto programs = Programs();
    LONG count = 0;
    ASSERT_EQ(programs->get_Count(&count), S_OK);
    // The count is 11 for every model, even the VEK-Y with its single program. A caller looping
    // from 1 to the count must therefore expect some items to be refused.
    EXPECT_EQ(count, 11);
    for (LONG number = 0; number <= 12; ++number) {
      ComPtr<IQuelmorVekProgram> program;
      const bool offered = std::find(c.available.begin(), c.available.end(), number) != c.available.end();
      const HRESULT hr = programs->get_Item(number, program.ReleaseAndGetAddressOf());
      EXPECT_EQ(hr, offered ? S_OK : kInvalidValue) << number;
      // A refused index must also leave the pointer null, so the caller has no object to use by
      // mistake.
      EXPECT_EQ(program != nullptr, offered) << number;
      if (!offered) {
        EXPECT_EQ(RefusedValue(LastErrorDescription()), std::to_string(number) + " as Index param");
      }
    }
  }
}

TEST_F(ProgramsModelTest, HeaderValuesAreCheckedAndRefusedValuesLeaveThemAlone) {
  Open("6T", u"RangeCheck=false");
  auto fast = Program(11);
  auto normal = Program(1);
  // Mode and chain target are checked whatever RANGECHECK says.
  EXPECT_EQ(fast->put_Mode(QuelmorVekProgramModeCV), kInvalidValue);
  // Of the two modes tried, the fast program takes CR and refuses CV, and it refuses to chain to
  // program 1.
  EXPECT_EQ(fast->put_Mode(QuelmorVekProgramModeCR), S_OK);
  EXPECT_EQ(fast->put_ChainTo(1), kInvalidValue);
  EXPECT_EQ(normal->put_Mode(static_cast<QuelmorVekProgramModeEnum>(5)), kInvalidValue);
  EXPECT_EQ(normal->put_Mode(QuelmorVekProgramModeCP), S_OK);
  EXPECT_EQ(normal->put_ChainTo(8), S_OK);
  EXPECT_EQ(normal->put_ChainTo(11), kInvalidValue);
  // A refused property value is reported as the bare number, without the "as Index param" ending
  // that a method's parameter gets.
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "11");
  // Both ranges share one enum, but medium is valid only for the current: the voltage refuses it
  // here and the current accepts it two lines on.
  EXPECT_EQ(normal->put_VoltageRange(QuelmorVekRangeMedium), kInvalidValue);
  EXPECT_EQ(normal->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(3)), kInvalidValue);
  EXPECT_EQ(normal->put_CurrentRange(QuelmorVekRangeMedium), S_OK);
  // The loop count only with RANGECHECK on.
  EXPECT_EQ(normal->put_Loop(0), S_OK);
  QuelmorVekProgramModeEnum mode{};
  LONG chain = -1;
  // Reads back after the refusals: the mode must still be CR and the chain target still 8, the
  // last values accepted.
  fast->get_Mode(&mode);
  normal->get_ChainTo(&chain);
  EXPECT_EQ(mode, QuelmorVekProgramModeCR);
  EXPECT_EQ(chain, 8);

  // Without the option the loop count is checked: 0 and 10000 are refused and 9999 is the highest
  // accepted.
  Open("6T");
  EXPECT_EQ(Program(1)->put_Loop(0), kInvalidValue);
  EXPECT_EQ(Program(1)->put_Loop(10000), kInvalidValue);
  EXPECT_EQ(Program(1)->put_Loop(9999), S_OK);

  Open("8T");
  // Fetched again because the variable still holds a program of the earlier 6T session. On the 8T
  // the highest chain target is 7, where the 6T took 8.
  normal = Program(1);
  EXPECT_EQ(normal->put_ChainTo(8), kInvalidValue);
  EXPECT_EQ(normal->put_ChainTo(7), S_OK);
  // The older set keeps no ranges with its programs.
  EXPECT_EQ(normal->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(9)), S_OK);
  QuelmorVekRangeTypeEnum range{};
  EXPECT_EQ(normal->get_CurrentRange(&range), kPropertyNotSupported);
  EXPECT_EQ(normal->get_VoltageRange(&range), kPropertyNotSupported);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(ProgramsModelTest, StepCountGrowsAndShrinksKeepingTheStepsThatStay) {
  Open("6T");
  auto program = Program(1);
  ASSERT_EQ(program->put_StepCount(5), S_OK);
  for (LONG n = 1; n <= 5; ++n) {
    auto step = Step(program.Get(), n);
    ASSERT_TRUE(step);
    // Each step gets its own value, 1.5 for the first up to 7.5 for the fifth, so steps that moved
    // or were mixed up would show. The values are exact in binary, which allows a plain equality
    // check later.
    ASSERT_EQ(step->put_Value(n * 1.5), S_OK);
    ASSERT_EQ(step->put_Pause(VARIANT_TRUE), S_OK);
  }
  ASSERT_EQ(program->put_StepCount(3), S_OK);
  LONG count = 0;
  ASSERT_EQ(program->get_StepCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  for (LONG n = 1; n <= 3; ++n) {
    double value = 0;
    VARIANT_BOOL pause = VARIANT_FALSE;
    auto step = Step(program.Get(), n);
    step->get_Value(&value);
    step->get_Pause(&pause);
    EXPECT_EQ(value, n * 1.5);
    EXPECT_EQ(pause, VARIANT_TRUE);
  }
  // This collection is fetched while the program has three steps and kept; after the program grows
  // it must report five, so it follows the program rather than holding a snapshot.
  ComPtr<IQuelmorVekSteps> steps;
  ASSERT_EQ(program->get_Steps(steps.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IQuelmorVekStep> gone;
  EXPECT_EQ(steps->get_Item(4, gone.ReleaseAndGetAddressOf()), kInvalidValue);
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "4 as Index param");
  EXPECT_EQ(gone, nullptr);
  // Grown again, the new steps start zeroed.
  ASSERT_EQ(program->put_StepCount(5), S_OK);
  double value = -1;
  // Step 5 held 7.5 before the count was cut to 3, so a zero here shows that the old step did not
  // come back.
  Step(program.Get(), 5)->get_Value(&value);
  EXPECT_EQ(value, 0);
  ASSERT_EQ(steps->get_Count(&count), S_OK);
  EXPECT_EQ(count, 5);
}

TEST_F(ProgramsModelTest, StepCountStaysWithinTheModelAndTheCollection) {
  struct Case {
    const char* model;
    const char16_t* options;
    LONG program;
    LONG count;
    bool accepted;
  };
  // Switching the range check off only lets a count of 0 through. The upper limits stay: 256 for a
  // normal program, 1024 for the fast one on the 6T and 8T, 255 on the VEK-Y. A negative count is
  // refused as well.
  const Case cases[] = {
      {"6T", u"", 1, 256, true},
      {"6T", u"", 1, 300, false},
      {"6T", u"", 1, 0, false},
      {"6T", u"RangeCheck=false", 1, 0, true},
      {"6T", u"RangeCheck=false", 1, 257, false},  // the normal programs share 256 steps
      {"6T", u"", 11, 1024, true},
      {"6T", u"RangeCheck=false", 11, 1025, false},
      {"6T", u"RangeCheck=false", 11, -1, false},
      {"8T", u"", 11, 1024, true},
      {"8T", u"", 7, 257, false},
      {"VEK-Y", u"", 11, 255, true},
      {"VEK-Y", u"RangeCheck=false", 11, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.program) + " " + std::to_string(c.count));
    Open(c.model, c.options);
    auto program = Program(c.program);
    // A known starting count: a refused change must leave exactly these 2 steps.
    ASSERT_EQ(program->put_StepCount(2), S_OK);
    EXPECT_EQ(program->put_StepCount(c.count), c.accepted ? S_OK : kInvalidValue);
    LONG count = -1;
    program->get_StepCount(&count);
    EXPECT_EQ(count, c.accepted ? c.count : 2);
  }
}

TEST_F(ProgramsModelTest, TheMemoMustFitTheInstrumentsFieldAndStayOneCommand) {
  Open("6T");
  auto program = Program(2);
  ASSERT_EQ(program->put_Memo(Bstr(u"say \"hi\"")), S_OK);
  ASSERT_EQ(program->put_Memo(Bstr(u"12345678901")), S_OK);  // eleven characters
  EXPECT_EQ(program->put_Memo(Bstr(u"123456789012")), kInvalidValue);
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "123456789012");
  // A line feed ends a command, so a memo containing one would let the rest of its text arrive as
  // a command of its own.
  EXPECT_EQ(program->put_Memo(Bstr(u"a\nPROG:CLE")), kInvalidValue);
  Bstr memo;
  ASSERT_EQ(program->get_Memo(memo.GetAddressOf()), S_OK);
  // Still the eleven characters, since both refused texts came after them.
  EXPECT_EQ(memo.Str(), u"12345678901");
  // An empty text is a memo; a null text unsets it again.
  ASSERT_EQ(program->put_Memo(Bstr(u"")), S_OK);
  ASSERT_EQ(program->get_Memo(memo.GetAddressOf()), S_OK);
  EXPECT_NE(memo.Get(), nullptr);
  EXPECT_EQ(memo.Str(), u"");
  ASSERT_EQ(program->put_Memo(nullptr), S_OK);
  ASSERT_EQ(program->get_Memo(memo.GetAddressOf()), S_OK);
  EXPECT_EQ(memo.Get(), nullptr);
}

TEST_F(ProgramsModelTest, StepValuesAreKeptAsGiven) {
  Open("6T");
  auto program = Program(3);
  ASSERT_EQ(program->put_StepCount(1), S_OK);
  auto step = Step(program.Get(), 1);
  ASSERT_EQ(step->put_Value(-2.5), S_OK);
  ASSERT_EQ(step->put_Time(3600.125), S_OK);
  ASSERT_EQ(step->put_Ramp(1), S_OK);  // any non-zero is true
  ASSERT_EQ(step->put_Enabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(step->put_Short(VARIANT_FALSE), S_OK);
  // VARIANT_TRUE is -1, so -5 here and the 1 given to the ramp must both come back as -1, not as
  // the numbers passed in.
  ASSERT_EQ(step->put_Trigger(-5), S_OK);
  double value = 0, time = 0;
  // Each flag starts at the opposite of what is expected, so every getter has to write its result.
  // Pause is never set and shows its default.
  VARIANT_BOOL ramp = 0, enabled = 0, shorted = -1, trigger = 0, pause = -1;
  step->get_Value(&value);
  step->get_Time(&time);
  step->get_Ramp(&ramp);
  step->get_Enabled(&enabled);
  step->get_Short(&shorted);
  step->get_Trigger(&trigger);
  step->get_Pause(&pause);
  EXPECT_EQ(value, -2.5);
  EXPECT_EQ(time, 3600.125);
  EXPECT_EQ(ramp, VARIANT_TRUE);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_EQ(shorted, VARIANT_FALSE);
  EXPECT_EQ(trigger, VARIANT_TRUE);
  EXPECT_EQ(pause, VARIANT_FALSE);
}

TEST_F(ProgramsModelTest, ProgramsHeldPastTheirChannelFailCleanly) {
  Open("6T");
  auto program = Program(1);
  ASSERT_EQ(program->put_StepCount(2), S_OK);
  auto step = Step(program.Get(), 1);
  // A step the count drops is cut loose at once, not left pointing at the channel.
  auto dropped = Step(program.Get(), 2);
  // The local reference keeps the step object alive after the program lets it go, so it can still
  // be called below.
  ASSERT_EQ(program->put_StepCount(1), S_OK);
  // A new session rebuilds the channels; the old channel and its programs go.
  channel_ = nullptr;
  ASSERT_EQ(driver_->Close(), S_OK);
  ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), true, false), S_OK);
  // Takes out what the new session sent while opening, so the final check covers only the refused
  // calls.
  Sent(1);
  constexpr HRESULT kNotInitialized = static_cast<HRESULT>(0x8004701D);
  EXPECT_EQ(program->Send2(), kNotInitialized);
  EXPECT_EQ(step->Send(), kNotInitialized);
  EXPECT_EQ(dropped->Send(), kNotInitialized);
  // Even a setter that normally sends nothing fails once the program has lost its channel.
  EXPECT_EQ(program->put_StepCount(3), kNotInitialized);
  EXPECT_THAT(Sent(), IsEmpty());
}

}  // namespace
