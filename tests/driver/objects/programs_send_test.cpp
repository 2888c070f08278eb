// Program headers, memos and steps as each model receives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <limits>

#include "support/channel_session.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vek::com::Bstr;

// Fills in programs and steps, sends them, and compares the exact commands with what each model
// expects. Setters only store values; Send writes the program's header, Send2 adds the memo where
// the model takes one, and each step goes out by its own Send. The header has to come first,
// because it selects the program that later steps go to and, for a normal program on the 6T,
// deletes the old steps. Several tests then read the load's own state to see that the commands
// were understood and not merely spelled right.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);

// The tests fill this by position, so the order of the fields matters: value, time, then enabled,
// ramp, trigger, pause and short.
struct StepValues {
  double value;
  double time;
  bool enabled, ramp, trigger, pause, shorted;
};

// Converts each bool explicitly because VARIANT_TRUE is -1. Results are not checked here; a value
// that was not stored shows up in the command the step sends.
void Fill(IQuelmorVekStep* step, const StepValues& v) {
  step->put_Value(v.value);
  step->put_Time(v.time);
  step->put_Enabled(v.enabled ? VARIANT_TRUE : VARIANT_FALSE);
  step->put_Ramp(v.ramp ? VARIANT_TRUE : VARIANT_FALSE);
  step->put_Trigger(v.trigger ? VARIANT_TRUE : VARIANT_FALSE);
  step->put_Pause(v.pause ? VARIANT_TRUE : VARIANT_FALSE);
  step->put_Short(v.shorted ? VARIANT_TRUE : VARIANT_FALSE);
}

class ProgramsSendTest : public ChannelTest {};

TEST_F(ProgramsSendTest, ScpiNormalProgramHeaderMemoAndSteps) {
  Open("6T");
  auto program = Program(2);
  ASSERT_EQ(program->put_Mode(QuelmorVekProgramModeCR), S_OK);
  ASSERT_EQ(program->put_CurrentRange(QuelmorVekRangeHigh), S_OK);
  ASSERT_EQ(program->put_VoltageRange(QuelmorVekRangeLow), S_OK);
  ASSERT_EQ(program->put_Loop(3), S_OK);
  ASSERT_EQ(program->put_LastInputEnabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(program->put_LastInputValue(1.5), S_OK);
  ASSERT_EQ(program->put_ChainTo(0), S_OK);
  ASSERT_EQ(program->put_Memo(Bstr(u"He\"llo")), S_OK);
  ASSERT_EQ(program->put_StepCount(4), S_OK);
  ASSERT_EQ(program->Send2(), S_OK) << LastErrorDescription();
  for (LONG n = 1; n <= 4; ++n) {
    auto step = Step(program.Get(), n);
    // The values become 0.25, 0.5, 0.75 and 2.5, written with four decimals. Five flags are filled
    // in but the insert command carries four.
    Fill(step.Get(), {n == 4 ? 2.5 : n * 0.25, 0.1, true, false, true, false, true});
    ASSERT_EQ(step->Send(), S_OK) << LastErrorDescription();
  }
  const auto sent = Sent(6);
  // The header ends with NSP:DEL:ALL, so steps sent before it would be lost. A quote inside the
  // memo is doubled on the wire, and the load must read He""llo back as He"llo.
  EXPECT_THAT(sent, ElementsAre("PROG:NAME 2;MODE NCR;CRAN HIGH;VRAN LOW;LOOP 3;LINP 1;LVAL 1.500000;CHA 0;NSP:DEL:ALL",
                                ":PROG:MEMO \"He\"\"llo\"", "PROG:NSP:INS 1,0.2500,0.1000,1,0,1,0",
                                "PROG:NSP:INS 2,0.5000,0.1000,1,0,1,0", "PROG:NSP:INS 3,0.7500,0.1000,1,0,1,0",
                                "PROG:NSP:INS 4,2.5000,0.1000,1,0,1,0"));
  const auto state = Load().Program(1, 2);
  EXPECT_EQ(state.mode, "NCR");
  EXPECT_EQ(state.memo, "He\"llo");
  EXPECT_EQ(state.loop, 3);
  ASSERT_EQ(state.steps.size(), 4u);
  EXPECT_DOUBLE_EQ(state.steps[3].value, 2.5);
  EXPECT_TRUE(Load().Errors().empty());

  // Sending again replaces the program: the header empties it first.
  ASSERT_EQ(program->put_Memo(nullptr), S_OK);
  ASSERT_EQ(program->Send2(), S_OK);
  // A null memo is still sent, as an empty text, so that it replaces the one stored earlier.
  EXPECT_EQ(Sent(2).back(), ":PROG:MEMO \"\"");
  EXPECT_TRUE(Load().Program(1, 2).steps.empty());
}

TEST_F(ProgramsSendTest, AnUnsetMemoGoesOutEmptyAndSendAloneSendsNoMemo) {
  Open("6TA");
  auto program = Program(5);
  ASSERT_EQ(program->Send2(), S_OK);
  ASSERT_EQ(program->Send(), S_OK);
  // The first two commands come from Send2 and the third from Send, whose header is identical.
  EXPECT_THAT(Sent(3),
              ElementsAre("PROG:NAME 5;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL",
                          ":PROG:MEMO \"\"",
                          "PROG:NAME 5;MODE NCC;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;CHA 0;NSP:DEL:ALL"));
}

TEST_F(ProgramsSendTest, ScpiFastProgramEndsAtItsStepCount) {
  Open("6TK");
  auto program = Program(11);
  ASSERT_EQ(program->put_Mode(QuelmorVekProgramModeCR), S_OK);
  ASSERT_EQ(program->put_Time(0.01), S_OK);
  ASSERT_EQ(program->put_StepCount(3), S_OK);
  ASSERT_EQ(program->Send2(), S_OK);
  // Fast steps are edited by number, so step 3 can go out without steps 1 and 2. Its time of 0.5
  // does not appear, since the header's time of 0.01 applies to the whole program.
  auto step = Step(program.Get(), 3);
  Fill(step.Get(), {1.25, 0.5, true, true, true, true, true});
  ASSERT_EQ(step->Send(), S_OK);
  EXPECT_THAT(Sent(3), ElementsAre("PROG:NAME 11;MODE FCR;CRAN HIGH;VRAN HIGH;LOOP 1;LINP 0;LVAL 0.000000;"
                                   ":PROG:FSP:TIME 0.010000;END 3",
                                   ":PROG:MEMO \"\"", "PROG:FSP:EDIT 3,1.2500,1"));
  EXPECT_EQ(Load().Program(1, 11).end_address, 3);
  EXPECT_TRUE(Load().Errors().empty());
}

TEST_F(ProgramsSendTest, FrameFastProgramSetsTheFunctionFirstAndEndsOneLater) {
  Open("VEK-Y", u"", u"CH3");
  auto program = Program(11);
  ASSERT_EQ(program->put_Mode(QuelmorVekProgramModeCR), S_OK);
  ASSERT_EQ(program->put_Time(0.5), S_OK);
  // The end address is one past the count on this model: 10 steps give END 11, where the 6TK sends
  // the count itself.
  ASSERT_EQ(program->put_StepCount(10), S_OK);
  ASSERT_EQ(program->Send2(), S_OK) << LastErrorDescription();
  auto first = Step(program.Get(), 1);
  // A step time of 0 is replaced by the program's 0.5 on the wire, while the second step keeps its
  // own 0.2. The flag before the time follows the trigger, the only flag that differs between the
  // two steps.
  Fill(first.Get(), {1, 0, true, false, false, false, false});  // no time: the program's
  auto second = Step(program.Get(), 2);
  Fill(second.Get(), {2, 0.2, true, false, true, false, false});
  ASSERT_EQ(first->Send(), S_OK);
  ASSERT_EQ(second->Send(), S_OK);
  EXPECT_THAT(Sent(6),
              ElementsAre("INST:NSEL 3", "FUNC CR", "PROG:LOOP 1;LINP 0;LVAL 0.000000;:PROG:FSP:TIME 0.500000;END 11",
                          ":PROG:MEMO \"\"", "PROG:FSP:EDIT 1,1.0000,0,0.5000", "PROG:FSP:EDIT 2,2.0000,1,0.2000"));
  EXPECT_EQ(Load().Channel(3).function, "CR");
  EXPECT_EQ(Load().Program(3, 11).end_address, 11);
  EXPECT_DOUBLE_EQ(Load().Program(3, 11).time_slice, 0.5);
  EXPECT_TRUE(Load().Errors().empty());
  // The channel's function entry now holds CR: setting it again sends nothing.
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCR), S_OK);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(ProgramsSendTest, OlderNormalProgramAsSequenceWithTheLastInputInProgram16) {
  Open("8T", u"", u"CH1");
  auto program = Program(3);
  ASSERT_EQ(program->put_Mode(QuelmorVekProgramModeCV), S_OK);
  ASSERT_EQ(program->put_Loop(2), S_OK);
  ASSERT_EQ(program->put_ChainTo(4), S_OK);
  ASSERT_EQ(program->put_LastInputEnabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(program->put_LastInputValue(0.75), S_OK);
  ASSERT_EQ(program->put_Memo(Bstr(u"kept")), S_OK);
  ASSERT_EQ(program->put_StepCount(4), S_OK);
  // No memo command follows on the 8T, although a memo is set. The last input travels as the
  // single step of program 16, so the driver has to select program 3 again afterwards, or the
  // steps would land in 16.
  ASSERT_EQ(program->Send2(), S_OK) << LastErrorDescription();
  auto step = Step(program.Get(), 4);
  Fill(step.Get(), {2.5, 0.1, true, false, true, false, true});
  ASSERT_EQ(step->Send(), S_OK);
  // The steps go to the program the header selected last.
  EXPECT_THAT(Sent(7),
              ElementsAre("PATH 1", "SEQMOD?", "NEWSEQ 1,1", "SEQUENCE 3,3,2,4,16",
                          "PROGRAM 16;STEP 1,0,0.750000,1,0,1,0,0;EOS", "PROGRAM 3", "STEP 4,0,2.5000,0.1000,1,1,1,0"));
  // Only step 4 was sent, yet the load's list reaches up to it.
  EXPECT_EQ(Load().Program(1, 3).steps.size(), 4u);
  EXPECT_TRUE(Load().Program(1, 3).steps[3].short_circuit);
  // The mode is already set: no new sequence.
  ASSERT_EQ(program->Send(), S_OK);
  EXPECT_THAT(Sent(4),
              ElementsAre("SEQMOD?", "SEQUENCE 3,3,2,4,16", "PROGRAM 16;STEP 1,0,0.750000,1,0,1,0,0;EOS", "PROGRAM 3"));
  EXPECT_TRUE(Load().Errors().empty());
}

TEST_F(ProgramsSendTest, OlderFastProgramGoesOutAsProgram8) {
  for (const char* model : {"8T", "8TK"}) {
    SCOPED_TRACE(model);
    Open(model, u"", u"CH0");
    auto program = Program(11);
    ASSERT_EQ(program->put_Mode(QuelmorVekProgramModeCC), S_OK);
    ASSERT_EQ(program->put_Time(0.002), S_OK);
    ASSERT_EQ(program->put_LastInputValue(1.5), S_OK);
    ASSERT_EQ(program->put_StepCount(2), S_OK);
    ASSERT_EQ(program->Send2(), S_OK) << LastErrorDescription();
    auto step = Step(program.Get(), 2);
    Fill(step.Get(), {1.5, 0.3, true, true, true, true, true});
    ASSERT_EQ(step->Send(), S_OK);
    // The last input value of 1.5 goes out even though the last input was never enabled. The
    // program's time closes the SEQUENCE command, and the step's own 0.3 is left out.
    EXPECT_THAT(Sent(7), ElementsAre("PATH 0", "SEQMOD?", "NEWSEQ 11", "SEQUENCE 8,8,1,0,16,0.002000",
                                     "PROGRAM 16;STEP 1,1.500000,0;EOS", "PROGRAM 8", "STEP 2,1.5000,1"));
    EXPECT_TRUE(Load().Errors().empty());
  }
}

TEST_F(ProgramsSendTest, ValuesThatAreNotFiniteAreRefusedBeforeAnythingIsSent) {
  Open("6T");
  auto program = Program(1);
  ASSERT_EQ(program->put_StepCount(1), S_OK);
  // The setter accepts NaN; the check comes when the program is sent, and it must come before the
  // first command, so that the load never gets half a program.
  ASSERT_EQ(program->put_LastInputValue(std::numeric_limits<double>::quiet_NaN()), S_OK);
  EXPECT_EQ(program->Send2(), kInvalidValue);
  EXPECT_EQ(program->Send(), kInvalidValue);
  auto step = Step(program.Get(), 1);
  ASSERT_EQ(step->put_Time(std::numeric_limits<double>::infinity()), S_OK);
  EXPECT_EQ(step->Send(), kInvalidValue);
  // A fast step carries no time, so its time does not matter.
  auto fast = Program(11);
  ASSERT_EQ(fast->put_StepCount(1), S_OK);
  auto fastStep = Step(fast.Get(), 1);
  ASSERT_EQ(fastStep->put_Time(std::numeric_limits<double>::infinity()), S_OK);
  EXPECT_EQ(fastStep->Send(), S_OK);
  ASSERT_EQ(fast->put_Time(-std::numeric_limits<double>::infinity()), S_OK);
  EXPECT_EQ(fast->Send(), kInvalidValue);
  // The whole output of the test: the one fast step that was accepted, and nothing from the
  // refused calls.
  EXPECT_THAT(Sent(1), ElementsAre("PROG:FSP:EDIT 1,0.0000,0"));
}

TEST_F(ProgramsSendTest, HugeValuesAreFormattedWhole) {
  Open("6T", u"RangeCheck=false");
  auto program = Program(1);
  ASSERT_EQ(program->put_LastInputValue(1e300), S_OK);
  ASSERT_EQ(program->Send(), S_OK);
  const auto sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  // Skips the six characters of ";LVAL " and reads up to the next field.
  const std::size_t start = sent[0].find(";LVAL ") + 6;
  const std::string value = sent[0].substr(start, sent[0].find(";CHA") - start);
  // 1e300 has 301 digits before the point, and with ".000000" that makes 308 characters, so a
  // small fixed buffer would cut it off. Parsing the text must give back the same double.
  EXPECT_GT(value.size(), 300u);
  EXPECT_EQ(value.find_first_not_of("0123456789."), std::string::npos);
  EXPECT_EQ(value.substr(value.size() - 7), ".000000");
  double back = 0;
  std::from_chars(value.data(), value.data() + value.size(), back);
  EXPECT_EQ(back, 1e300);
}

TEST_F(ProgramsSendTest, HeadersAndStepsArePolledButNotTheMemo) {
  Open("6T", u"QueryInstrStatus=true");
  auto program = Program(1);
  ASSERT_EQ(program->put_StepCount(1), S_OK);
  ASSERT_EQ(program->Send2(), S_OK);
  ASSERT_EQ(Step(program.Get(), 1)->Send(), S_OK);
  const auto sent = Sent(5);
  ASSERT_EQ(sent.size(), 5u);
  // With status queries on, an error query follows the header and the step. None stands between
  // the memo and the step.
  EXPECT_EQ(sent[1], "SYST:ERR?");
  EXPECT_EQ(sent[2], ":PROG:MEMO \"\"");
  EXPECT_EQ(sent[3], "PROG:NSP:INS 1,0.0000,0.0000,0,0,0,0");
  EXPECT_EQ(sent[4], "SYST:ERR?");
  // An instrument error after a step fails the step.
  Load().QueueError(-222, "Data out of range");
  // The queued error is picked up by the query after the step, so the call fails although its
  // command was sent.
  EXPECT_EQ(Step(program.Get(), 1)->Send(), static_cast<HRESULT>(0x80047001));
}

TEST_F(ProgramsSendTest, SimulationSendsNothing) {
  // Only the results are checked: without an instrument, both sends and the step must still
  // succeed.
  OpenSimulated();
  auto program = Program(11);
  ASSERT_EQ(program->put_StepCount(2), S_OK);
  EXPECT_EQ(program->Send2(), S_OK);
  EXPECT_EQ(program->Send(), S_OK);
  EXPECT_EQ(Step(program.Get(), 2)->Send(), S_OK);
}

}  // namespace
