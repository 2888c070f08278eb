/*
 * Checks the rules behind editing step programs: cell texts, insert, delete, copy, paste, fill,
 * limit checks and copying whole programs. Programs 1 to 10 share one budget of 256 steps, while
 * the fast program 11 always keeps its 1024. A normal program shows one more row than it has
 * steps, the end marker, so a row equal to the step count names no step. The fixture fills
 * programs through AddSteps and reads them back with Values.
 */
#include "trellan/EditRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "trellan/MemoText.h"

namespace {

using namespace vek::trellan;

// A document's programs with the given step counts for programs 1 to 10.
class TrellanEditRules : public ::testing::Test {
 protected:
  // Gives every test the same start: programs 1 to 10 empty, the fast program with all its steps
  // at 0.
  void SetUp() override { m_Data.ResetPrograms(); }

  // The pointer is not checked, so pass only numbers of programs that exist.
  CProgram& Program(int number) { return *m_Data.GetProgram(number); }

  // Appends steps whose values rise by 1 from firstValue, so that each can be recognised after an
  // edit. It adds to the container directly and does not check the shared budget.
  void AddSteps(int number, int count, float firstValue = 0.0f) {
    for (int i = 0; i < count; ++i) {
      auto step = std::make_unique<STEPDATA>();
      step->Value = firstValue + static_cast<float>(i);
      // The container takes over the step; the local pointer is empty afterwards.
      Program(number).Steps.Add(std::move(step));
    }
  }

  // Returns copies in row order, so a whole program can be compared in one line.
  std::vector<float> Values(int number) {
    std::vector<float> values;
    for (int i = 0; i < Program(number).Steps.GetCount(); ++i)
      values.push_back(Program(number).Steps.GetAt(i)->Value);
    return values;
  }

  CXmlDocData m_Data;
};

TEST(TrellanEditLimits, DivisorsAndUnitsByModeAndRange) {
  CAppOptions options;
  options.InstrLimits.MaxCurr = 200.0;
  options.InstrLimits.MaxVolt = 150.0;
  options.InstrLimits.MinVolt = 10.0;
  options.InstrLimits.MaxPow = 1000.0;
  options.InstrLimits.MaxCond = 0.002424;
  struct CASE {
    std::u16string_view Mode;
    int Vrange, Crange;
    float Min, Max;
    std::u16string_view Unit;
  };
  // The limit is divided by the divisor of the range: NCP with current range 1 gives 1000 / 10 =
  // 100. Only NCV goes by the voltage range; the other modes here go by the current range. The
  // minimum is divided as well, as 10 / 10 = 1 shows.
  const CASE cases[] = {
      {u"NCC", 2, 0, 0.0f, 2.0f, u"[!A]"},       // current LOW: / 100
      {u"NCC", 0, 1, 0.0f, 20.0f, u"[!A]"},      // current MEDium: / 10, the voltage range ignored
      {u"FCC", 2, 2, 0.0f, 200.0f, u"[!A]"},
      {u"NCV", 0, 0, 1.0f, 15.0f, u"[!V]"},      // voltage LOW: / 10, the current range ignored
      {u"NCV", 1, 0, 10.0f, 150.0f, u"[!V]"},    // voltage MEDium: / 1
      {u"NCP", 2, 1, 0.0f, 100.0f, u"[!W]"},
      {u"NCR", 2, 0, 0.0f, 0.00002424f, u"[!S]"},
      {u"fcr", 2, 2, 0.0f, 0.002424f, u"[!S]"},  // case ignored
  };
  for (const CASE& c : cases) {
    const VALUELIMITS limits = ProgramValueLimits(options, c.Mode, c.Vrange, c.Crange);
    EXPECT_FLOAT_EQ(limits.Min, c.Min) << std::string(c.Mode.begin(), c.Mode.end());
    EXPECT_FLOAT_EQ(limits.Max, c.Max) << std::string(c.Mode.begin(), c.Mode.end());
    EXPECT_EQ(UnitLabelForMode(c.Mode), c.Unit);
  }
  // NaN stands for "no limit known"; FirstStepOutside relies on comparisons, and those with NaN
  // are false.
  EXPECT_TRUE(std::isnan(ProgramValueLimits(options, u"XYZ", 2, 2).Max));
  EXPECT_TRUE(UnitLabelForMode(u"XYZ").empty());
  EXPECT_EQ(RangeDivisor(u"NCC", 2, 7), 1);  // a range beyond the table divides by 1
}

TEST_F(TrellanEditRules, StepListTextsOfNormalAndFastPrograms) {
  AddSteps(1, 1, 1.5f);
  STEPDATA& step = *Program(1).Steps.GetAt(0);
  step.Hours = 1;
  step.Minutes = 2;
  step.Seconds = 3.25f;
  step.Ramp = 1;
  // The decimal sign is a comma here. It appears in the value, 1,5000, but the seconds keep their
  // point, 3.250.
  const vek::app::CLocaleInfo comma(u',', u'.');
  struct CASE {
    int Program, Row, Column;
    DWORD ModelType;
    std::u16string_view Text;
  };
  // Rows count from 0 and the step column shows row + 1, so row 1023 reads 1024. Row 1 of program
  // 1 is the end marker, with a text in the step column and an empty value. For the fast program
  // the model type decides whether a time is shown.
  const CASE cases[] = {
      {1, 0, kColStep, 0, u"1"},          {1, 0, kColValue, 0, u"1,5000"},
      {1, 0, kColTime, 0, u"1:2:3.250"},  {1, 0, kColInput, 0, u"ON"},
      {1, 0, kColRamp, 0, u"ON"},         {1, 0, kColTrig, 0, u"off"},
      {1, 0, kColPause, 0, u"off"},       {1, 1, kColStep, 0, u"(eos)"},
      {1, 1, kColValue, 0, u""},          {11, 1023, kColStep, 0, u"1024"},
      {11, 0, kColTime, 0, u"N/A"},       {11, 0, kColTime, 34, u"0:0:0.000"},
      {11, 0, kColInput, 34, u"N/A"},     {11, 0, kColRamp, 0, u"N/A"},
      {11, 0, kColPause, 0, u"N/A"},      {11, 0, kColTrig, 0, u"off"},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(StepCellText(Program(c.Program), c.Row, c.Column, c.ModelType, comma), c.Text)
        << c.Program << "/" << c.Row << "/" << c.Column;
  // One step and the end marker.
  EXPECT_EQ(StepRowCount(Program(1)), 2);
  EXPECT_EQ(StepRowCount(Program(11)), kFastStepCount);  // no end marker
}

TEST_F(TrellanEditRules, InsertRespectsTheSharedBudgetOfPrograms1To10) {
  AddSteps(1, 255);
  int at = -1;
  // With no row selected (-1) the step goes to the end, which in an empty program is position 0.
  EXPECT_TRUE(InsertStep(m_Data, Program(2), -1, &at));  // the 256th step, in another program
  EXPECT_EQ(at, 0);
  EXPECT_FALSE(InsertStep(m_Data, Program(3), -1));       // nearly empty, still refused
  EXPECT_EQ(m_Data.GetNspStepCount(), kNspStepBudget);
  EXPECT_FALSE(InsertStep(m_Data, Program(11), 0));       // the fast program never grows
}

// An inserted step starts with the value 0, which tells it apart from the old ones at 10 to 12.
TEST_F(TrellanEditRules, InsertGoesBeforeTheRowOrAtTheEnd) {
  AddSteps(1, 3, 10.0f);
  int at = -1;
  ASSERT_TRUE(InsertStep(m_Data, Program(1), 1, &at));
  EXPECT_EQ(at, 1);
  // The program has four steps by now, so row 4 is the end marker and the new step takes its
  // place, pushing the marker down.
  ASSERT_TRUE(InsertStep(m_Data, Program(1), 4, &at));  // the end marker
  EXPECT_EQ(at, 4);
  EXPECT_EQ(Values(1), (std::vector<float>{10, 0, 11, 12, 0}));
}

TEST_F(TrellanEditRules, DeleteSkipsTheEndMarkerAndSelectsTheFirstRow) {
  AddSteps(1, 5, 1.0f);
  // The rows come unsorted and all refer to the list before the deletion: 1, 2, 3, 4, 5 loses rows
  // 1 and 3 and leaves 1, 3, 5. The result is the lowest deleted row, to be selected next, or -1
  // if nothing was deleted.
  EXPECT_EQ(DeleteSteps(Program(1), {3, 1, 5}), 1);  // row 5 is the end marker
  EXPECT_EQ(Values(1), (std::vector<float>{1, 3, 5}));
  EXPECT_EQ(DeleteSteps(Program(1), {3}), -1);       // only the end marker
  // One step is left, so row 1 is now the end marker.
  EXPECT_EQ(DeleteSteps(Program(1), {1, 2}), 1);     // the last steps: the end marker follows
  EXPECT_EQ(DeleteSteps(Program(11), {0}), -1);
  EXPECT_EQ(Program(11).Steps.GetCount(), kFastStepCount);
}

TEST_F(TrellanEditRules, ClipboardKeepsFastAndNormalStepsApart) {
  AddSteps(1, 4, 1.0f);
  CStepContainer clipboard;
  // Rows 0 and 2 are copied, in this order, although 2 was named first.
  CopySteps(Program(1), {2, 0, 4}, clipboard);  // list order; the end marker skipped
  ASSERT_EQ(clipboard.GetCount(), 2);
  EXPECT_EQ(clipboard.GetAt(0)->Value, 1.0f);
  EXPECT_EQ(clipboard.GetAt(1)->Value, 3.0f);
  // The clipboard remembers the kind of program it was filled from, and the paste checks below
  // compare it with the target.
  EXPECT_EQ(clipboard.Fast, 0);

  struct CASE {
    int Program, Row;
    bool Overwrite, Insert;
  };
  // Overwriting needs a real step under the selection; inserting also works on the end marker,
  // which is the only way into an empty program.
  const CASE cases[] = {
      {1, 0, true, true},    {1, 3, true, true},     // last step
      {1, 4, false, true},   {1, -1, false, false},  // end marker, nothing selected
      {2, 0, false, true},                           // empty program: only the end marker
      {11, 0, false, false},                         // other kind
  };
  for (const CASE& c : cases) {
    EXPECT_EQ(CanPasteOverwrite(Program(c.Program), clipboard, c.Row), c.Overwrite) << c.Program << "/" << c.Row;
    EXPECT_EQ(CanPasteInsert(Program(c.Program), clipboard, c.Row), c.Insert) << c.Program << "/" << c.Row;
  }

  CStepContainer fast;
  CopySteps(Program(11), {0, 1}, fast);
  EXPECT_EQ(fast.Fast, 1);
  EXPECT_TRUE(CanPasteOverwrite(Program(11), fast, 1022));
  EXPECT_FALSE(CanPasteOverwrite(Program(11), fast, 1023));  // the last row
  EXPECT_FALSE(CanPasteOverwrite(Program(1), fast, 0));
  // Steps of the right kind are still not inserted here, because the fast program has a fixed
  // length.
  EXPECT_FALSE(CanPasteInsert(Program(11), fast, 0));

  CStepContainer empty;
  CopySteps(Program(1), {4}, empty);  // only the end marker: the clipboard empties
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST_F(TrellanEditRules, PasteOverwriteStopsAtTheLastStep) {
  AddSteps(1, 3, 1.0f);
  AddSteps(2, 3, 10.0f);
  CStepContainer clipboard;
  CopySteps(Program(2), {0, 1, 2}, clipboard);
  // Three steps are offered from row 1, but only rows 1 and 2 exist. The result counts the steps
  // written, and the program does not grow.
  EXPECT_EQ(PasteOverwrite(Program(1), clipboard, 1), 2);
  EXPECT_EQ(Values(1), (std::vector<float>{1, 10, 11}));
}

TEST_F(TrellanEditRules, PasteInsertKeepsOrderAndTheSharedBudget) {
  AddSteps(1, 8, 1.0f);
  CStepContainer clipboard;
  CopySteps(Program(1), {0, 1, 2}, clipboard);
  // The block goes in before row 4 and keeps its own order, so 1, 2, 3 stand between 4 and 5.
  PASTERESULT result = PasteInsert(m_Data, Program(1), clipboard, 4);
  EXPECT_EQ(result.Inserted, 3);
  EXPECT_FALSE(result.LimitReached);
  EXPECT_EQ(Values(1), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 5, 6, 7, 8}));

  // 254 of the 256 shared steps are used elsewhere: two go in, then the paste stops.
  AddSteps(2, 254 - m_Data.GetNspStepCount());
  ASSERT_EQ(m_Data.GetNspStepCount(), 254);
  // Row 11 is the end marker of program 1, which has 8 + 3 steps. Steps that fit stay in even when
  // the paste is cut short, so callers must look at both fields of the result.
  result = PasteInsert(m_Data, Program(1), clipboard, 11);
  EXPECT_EQ(result.Inserted, 2);
  EXPECT_TRUE(result.LimitReached);
  EXPECT_EQ(m_Data.GetNspStepCount(), kNspStepBudget);
  result = PasteInsert(m_Data, Program(3), clipboard, 0);
  EXPECT_EQ(result.Inserted, 0);
  EXPECT_TRUE(result.LimitReached);
}

TEST_F(TrellanEditRules, FillSetsALinearRange) {
  struct CASE {
    int A, B;
    float S, E;
    std::vector<float> Expected;  // steps 1 to 8 afterwards
  };
  // A and B count steps from 1, both ends included. Steps 3 to 7 have four gaps, so each step adds
  // (2 - 1) / 4 = 0.25. A range of one step has no gap to divide by and takes the start value.
  const CASE cases[] = {
      {3, 7, 1.0f, 2.0f, {9, 9, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 9}},
      {5, 5, 4.0f, 8.0f, {9, 9, 9, 9, 4.0f, 9, 9, 9}},
      {7, 3, 1.0f, 2.0f, {9, 9, 9, 9, 9, 9, 9, 9}},  // backwards: nothing
      {1, 9, 1.0f, 2.0f, {9, 9, 9, 9, 9, 9, 9, 9}},  // past the last step: nothing
  };
  for (const CASE& c : cases) {
    CProgram program;
    for (int i = 0; i < 8; ++i) {
      auto step = std::make_unique<STEPDATA>();
      // A value that no fill produces, so untouched steps stay visible.
      step->Value = 9.0f;
      program.Steps.Add(std::move(step));
    }
    FillSteps(program, c.A, c.B, c.S, c.E);
    for (int i = 0; i < 8; ++i)
      EXPECT_FLOAT_EQ(program.Steps.GetAt(i)->Value, c.Expected[static_cast<std::size_t>(i)])
          << c.A << ".." << c.B << " step " << i + 1;
  }
}

TEST_F(TrellanEditRules, StepsOutsideTheLimitsUpToTheFastProgramsEndAddress) {
  const VALUELIMITS limits{0.0001333f, 0.002424f};
  AddSteps(2, 3);
  for (int i = 0; i < 3; ++i) Program(2).Steps.GetAt(i)->Value = i == 2 ? 0.0f : 0.001f;
  // The result is a row counted from 0; here row 2 holds 0, below the minimum.
  EXPECT_EQ(FirstStepOutside(Program(2), limits), 2);
  // A step without a number counts as inside the limits.
  Program(2).Steps.GetAt(2)->Value = NAN;
  EXPECT_EQ(FirstStepOutside(Program(2), limits), -1);

  CProgram& fast = Program(kFastProgram);  // 1024 steps of 0
  for (int i = 0; i < 10; ++i) fast.Steps.GetAt(i)->Value = 0.001f;
  // The end address acts as a count: 10 covers rows 0 to 9, all within the limits, and 11 adds row
  // 10, which still holds 0.
  fast.EndAdrs = 10;
  EXPECT_EQ(FirstStepOutside(fast, limits), -1) << "steps past the end address are never sent";
  fast.EndAdrs = 11;
  EXPECT_EQ(FirstStepOutside(fast, limits), 10);
}

TEST_F(TrellanEditRules, CopyProgramKeepsTheSharedBudget) {
  AddSteps(3, 100, 1.0f);
  AddSteps(5, 10);
  Program(3).Memo = u"three";
  // The ten steps being replaced do not count against the budget: the total becomes 100 + 100 =
  // 200.
  EXPECT_EQ(CopyProgram(m_Data, 3, 5), ECopyProgram::kCopied);
  // Memo and steps are copied, but the target keeps its own number.
  EXPECT_EQ(Program(5).Number, 5);
  EXPECT_EQ(Program(5).Memo, u"three");
  EXPECT_EQ(Values(5), Values(3));

  // 200 steps now; a copy of program 3 over the empty program 4 would need 300.
  EXPECT_EQ(CopyProgram(m_Data, 3, 4), ECopyProgram::kOverBudget);
  // A refused copy leaves the target as it was.
  EXPECT_EQ(Program(4).Steps.GetCount(), 0);
  EXPECT_EQ(CopyProgram(m_Data, 4, 5), ECopyProgram::kCopied);  // shrinking is fine
  EXPECT_EQ(Program(5).Steps.GetCount(), 0);

  // Refused are a program onto itself, the fast program on either side, and the number 0.
  for (auto [from, to] : {std::pair{3, 3}, {3, 11}, {11, 3}, {0, 3}, {3, 0}})
    EXPECT_EQ(CopyProgram(m_Data, from, to), ECopyProgram::kInvalid) << from << "->" << to;
}

// A memo has at most 11 characters, each from 32 to 126, without the double quote and the
// semicolon. An empty memo is valid.
TEST(TrellanMemoText, AllowedCharactersAndLength) {
  EXPECT_TRUE(IsValidMemo(u"Hello world"));          // 11 characters
  EXPECT_FALSE(IsValidMemo(u"Hello world!"));        // 12
  EXPECT_TRUE(IsValidMemo(u""));
  for (std::u16string_view bad : {u"a\"b", u"a;b", u"tab\t", u"line\r\n", u"\u00e9", u"del\x7f"})
    EXPECT_FALSE(IsValidMemo(bad));
  EXPECT_TRUE(IsValidMemo(u" ~!#$%&'()*"));
  EXPECT_FALSE(IsMemoCharacter(31));
  EXPECT_TRUE(IsMemoCharacter(126));
  EXPECT_FALSE(IsMemoCharacter(127));
}

}  // namespace
