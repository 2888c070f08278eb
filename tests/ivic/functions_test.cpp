// The instrument functions against the virtual load: each sends its
// driver's commands in order; two-step protections, program configuration
// and step transfer keep their order and stop at the first failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/ivic_fixture.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Runs the C functions against a virtual load and compares the command lines it logged with the
// expected ones. The tests open a session with Open, call functions on vi_, then read the log with
// Received, which hands over the lines that arrived since it was last read, so one check does not
// see the commands of the one before. The table test covers accepted calls; the tests after it
// cover channel selection, refusals partway through a call, and values written back through
// pointers.
class FunctionTest : public IvicTest {};

// One row of the table: call is a std::function so that functions with different parameters fit
// one signature, and commands holds the expected lines in sending order, so a two-step function
// has two entries.
struct CommandCase {
  const char* name;
  std::function<ViStatus(ViSession)> call;
  std::vector<std::string> commands;
};

TEST_F(FunctionTest, EachFunctionSendsItsCommands) {
  // With state caching on, a driver may leave out a write of a value it already holds. Caching is
  // off here so that the expected lines do not depend on what earlier rows set.
  Open("6TA", "Cache=false");
  // Static storage lets the lambda in the table name this array without a capture.
  static char ch1[] = "CH1";
  // The rows share one session and their order matters. The step rows send no program number
  // (PROG:NSP:INS and PROG:FSP:EDIT carry none), so each follows the ProgramConfigure row whose
  // PROG:NAME selects its program. That function has two forms: program 2 gives MODE NCC and ends
  // by deleting the normal steps, and its arguments 3 and 0.5 are not sent; program 11 gives MODE
  // FCC, and the same two positions become END 5 and TIME 0.001000. Number formats are pinned too:
  // 1.5 is sent as 1.50000 by the plain current limit but as 1.500 by the triggered one.
  const CommandCase cases[] = {
      {"ConfigureFunction", [](ViSession vi) { return quvek_ConfigureFunction(vi, ch1, QUVEK_VAL_FUNCTION_CR); }, {"FUNC CR"}},
      {"ConfigureCurrentRange", [](ViSession vi) { return quvek_ConfigureCurrentRange(vi, nullptr, 2); }, {"CURR:RANG HIGH"}},
      {"ConfigureVoltageRange", [](ViSession vi) { return quvek_ConfigureVoltageRange(vi, nullptr, 0); }, {"VOLT:RANG LOW"}},
      {"ConfigureCurrentLimit", [](ViSession vi) { return quvek_ConfigureCurrentLimit(vi, nullptr, 1.5); }, {"CURR 1.50000"}},
      {"ConfigurePowerLimit", [](ViSession vi) { return quvek_ConfigurePowerLimit(vi, nullptr, 40); }, {"POW 40.00000"}},
      {"ConfigureVoltageLevel", [](ViSession vi) { return quvek_ConfigureVoltageLevel(vi, nullptr, 12.5); }, {"VOLT 12.50000"}},
      {"ConfigureConductance", [](ViSession vi) { return quvek_ConfigureConductance(vi, nullptr, 0.5); }, {"COND 0.50000"}},
      {"ConfigureOCP", [](ViSession vi) { return quvek_ConfigureOCP(vi, nullptr, 1, 2.5); }, {"CURR:PROT:ACT TRIP", "CURR:PROT 2.50000"}},
      {"ConfigureOPP", [](ViSession vi) { return quvek_ConfigureOPP(vi, nullptr, 0, 45); }, {"POW:PROT:ACT LIM", "POW:PROT 45.00000"}},
      {"ConfigureUVP", [](ViSession vi) { return quvek_ConfigureUVP(vi, nullptr, VI_FALSE, 3.5); }, {"VOLT:PROT:STAT 0", "VOLT:PROT:UND 3.50000"}},
      {"ConfigureInputEnabled", [](ViSession vi) { return quvek_ConfigureInputEnabled(vi, nullptr, VI_TRUE); }, {"INP 1"}},
      {"ConfigureShortEnabled", [](ViSession vi) { return quvek_ConfigureShortEnabled(vi, nullptr, VI_FALSE); }, {"INP:SHOR 0"}},
      {"ConfigureTriggeredCurrentLimit",
       [](ViSession vi) { return quvek_ConfigureTriggeredCurrentLimit(vi, nullptr, 1.5); }, {"CURR:TRIG 1.500"}},
      {"ConfigureTriggeredConductance",
       [](ViSession vi) { return quvek_ConfigureTriggeredConductance(vi, nullptr, 0.5); }, {"COND:TRIG 0.500"}},
      {"ConfigureTriggeredInputEnabled",
       [](ViSession vi) { return quvek_ConfigureTriggeredInputEnabled(vi, nullptr, VI_TRUE); }, {"INP:TRIG 1"}},
      {"ConfigureCutoffTimer", [](ViSession vi) { return quvek_ConfigureCutoffTimer(vi, nullptr, 10); }, {"INP:TIM 10"}},
      {"ConfigureSoftStartTime", [](ViSession vi) { return quvek_ConfigureSoftStartTime(vi, nullptr, 0.05); }, {"FUNC:SST 0.05000"}},
      {"ConfigureCountTimeEnabled",
       [](ViSession vi) { return quvek_ConfigureCountTimeEnabled(vi, nullptr, VI_TRUE); }, {"FUNC:CTIM 1"}},
      {"ConfigureCurrentPulse",
       [](ViSession vi) { return quvek_ConfigureCurrentPulse(vi, nullptr, 10, 2, 1000, 50); }, {"CURR 10.000000;:PULS:DCYC 50.000000;FREQ 1000.000000;LEV:CURR 2.000000"}},
      {"ConfigurePulseEnabled", [](ViSession vi) { return quvek_ConfigurePulseEnabled(vi, nullptr, VI_TRUE); }, {"PULS 1"}},
      {"RecallMemory", [](ViSession vi) { return quvek_RecallMemory(vi, nullptr, 3); }, {"*RCL 3"}},
      {"StoreMemory", [](ViSession vi) { return quvek_StoreMemory(vi, nullptr, 4); }, {"*SAV 4"}},
      {"RecallABC", [](ViSession vi) { return quvek_RecallABC(vi, nullptr, 1); }, {"PRES:REC MEMA"}},
      {"StoreABC", [](ViSession vi) { return quvek_StoreABC(vi, nullptr, 2); }, {"PRES:STOR MEMB"}},
      {"ProgramAllClear", [](ViSession vi) { return quvek_ProgramAllClear(vi, nullptr); }, {"PROG:CLE"}},
      {"ProgramConfigure",
       [](ViSession vi) { return quvek_ProgramConfigure(vi, nullptr, 2, QUVEK_VAL_PROGRAM_MODE_CC, 3, 1, 0, 5,
                                                        VI_TRUE, 1.25, 0.5, 0); },
       {"PROG:NAME 2;MODE NCC;CRAN MED;VRAN LOW;LOOP 5;LINP 1;LVAL 1.250000;CHA 0;NSP:DEL:ALL"}},
      {"ProgramSendNormalStep",
       [](ViSession vi) { return quvek_ProgramSendNormalStep(vi, nullptr, 2, 1, 1.5, 2.5, 1, 1, 0, 1, 0); }, {"PROG:NSP:INS 1,1.5000,2.5000,1,1,1,0"}},
      {"ProgramConfigure fast",
       [](ViSession vi) { return quvek_ProgramConfigure(vi, nullptr, 11, QUVEK_VAL_PROGRAM_MODE_CC, 5, 2, 0, 1,
                                                        VI_FALSE, 0, 0.001, 0); },
       {"PROG:NAME 11;MODE FCC;CRAN HIGH;VRAN LOW;LOOP 1;LINP 0;LVAL 0.000000;:PROG:FSP:TIME 0.001000;END 5"}},
      {"ProgramSendFastStep",
       [](ViSession vi) { return quvek_ProgramSendFastStep(vi, nullptr, 11, 3, 0.75, 0.01, VI_TRUE); }, {"PROG:FSP:EDIT 3,0.7500,1"}},
      {"ProgramExecute",
       [](ViSession vi) { return quvek_ProgramExecute(vi, nullptr, 2, QUVEK_VAL_EXECUTION_RUN); }, {"PROG:NAME 2;STAT RUN"}},
      {"ResetInputProtection", [](ViSession vi) { return quvek_ResetInputProtection(vi, nullptr); }, {"INP:PROT:CLE"}},
      {"Initiate", [](ViSession vi) { return quvek_Initiate(vi); }, {"INIT:IMM"}},
      {"SendSoftwareTrigger", [](ViSession vi) { return quvek_SendSoftwareTrigger(vi); }, {"*TRG"}},
      {"Abort", [](ViSession vi) { return quvek_Abort(vi); }, {"ABOR"}},
  };
  // The trace adds the row's name to a failure message, since the rows all fail at the same source
  // line.
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed call ends the whole test, because later rows build on the state earlier ones left;
    // a mere mismatch of commands lets the loop go on.
    ASSERT_EQ(c.call(vi_), VI_SUCCESS) << LastError(vi_).description;
    // Compares the complete list, so an extra, missing or reordered line fails the row.
    EXPECT_THAT(Received(), ElementsAreArray(c.commands));
  }
}

TEST_F(FunctionTest, NullOrEmptyChannelNameSelectsTheFirstChannel) {
  // This model selects a channel with a PATH line before the setting, which makes the chosen
  // channel visible in the log.
  Open("8TK", "Cache=false");
  char empty[] = "";
  char ch3[] = "CH3";
  ASSERT_EQ(quvek_ConfigureCurrentLimit(vi_, nullptr, 1.5), VI_SUCCESS) << LastError(vi_).description;
  ASSERT_EQ(quvek_ConfigureCurrentLimit(vi_, empty, 1.25), VI_SUCCESS);
  ASSERT_EQ(quvek_ConfigureCurrentLimit(vi_, ch3, 1.0), VI_SUCCESS);
  // Null and empty both give PATH 0, while CH3 gives PATH 3. The second PATH 0 is expected
  // although the channel has not changed, as caching is off.
  EXPECT_THAT(Received(), ElementsAreArray(std::vector<std::string>{"PATH 0", "ISET 1.50000", "PATH 0", "ISET 1.25000",
                                                                    "PATH 3", "ISET 1.00000"}));
}

TEST_F(FunctionTest, RefusedLevelLeavesTheProtectionBehaviourSet) {
  // Range checking is asked for explicitly, since the test needs 1e6 to be refused as a level.
  Open("6TA", "Cache=false,RangeCheck=true");
  // The behaviour goes out before the level is checked, so the refusal comes halfway: the TRIP
  // line has been sent and is not taken back, and no CURR:PROT level follows.
  EXPECT_EQ(quvek_ConfigureOCP(vi_, nullptr, QUVEK_VAL_PROTECTION_TRIP, 1e6), IVI_ERROR_INVALID_VALUE);
  EXPECT_THAT(Received(), ElementsAreArray(std::vector<std::string>{"CURR:PROT:ACT TRIP"}));
  EXPECT_EQ(LastError(vi_).code, IVI_ERROR_INVALID_VALUE);
  // A refused behaviour sends no level.
  EXPECT_EQ(quvek_ConfigureOPP(vi_, nullptr, 7, 10), IVI_ERROR_INVALID_VALUE);
  // The TRIP line was taken out of the log by the check above, so an empty log here speaks for the
  // second call alone.
  EXPECT_THAT(Received(), IsEmpty());
}

TEST_F(FunctionTest, RefusedProgramMemberSendsNothingFurther) {
  Open("6TA", "Cache=false");
  // Mode 99 is refused although the program number, 2, is one the table uses. The settings travel
  // in one line, so a bad member has to be found before that line goes out.
  EXPECT_EQ(quvek_ProgramConfigure(vi_, nullptr, 2, 99, 3, 1, 0, 5, VI_TRUE, 1.25, 0.5, 0), IVI_ERROR_INVALID_VALUE);
  // Here the program number is the odd one: 12, one past the 11 used for the fast program.
  EXPECT_EQ(quvek_ProgramConfigure(vi_, nullptr, 12, 1, 3, 1, 0, 5, VI_TRUE, 1.25, 0.5, 0), IVI_ERROR_INVALID_VALUE);
  // The step position is 0, where the accepted row in the table has 1.
  EXPECT_EQ(quvek_ProgramSendNormalStep(vi_, nullptr, 2, 0, 1, 1, 0, 1, 0, 0, 0), IVI_ERROR_INVALID_VALUE);
  // Checked once, after three refusals: none of them may have sent even a PROG:NAME.
  EXPECT_THAT(Received(), IsEmpty());
}

TEST_F(FunctionTest, QueriesWriteTheirResults) {
  Open("6TA");
  // The readings start at -1, so a call that reports success without writing its voltage fails the
  // check for a positive value.
  ViReal64 voltage = -1, current = -1, power = -1;
  ASSERT_EQ(quvek_MeasureAll(vi_, nullptr, &voltage, &current, &power), VI_SUCCESS) << LastError(vi_).description;
  EXPECT_GT(voltage, 0.0);
  ViReal64 measured = -1;
  ASSERT_EQ(quvek_Measure(vi_, nullptr, QUVEK_VAL_MEASURE_VOLTAGE, &measured), VI_SUCCESS);
  EXPECT_GT(measured, 0.0);

  // Equal starting values make the first low < high check fail if neither limit is written.
  ViReal64 low = -1, high = -1;
  ASSERT_EQ(quvek_QueryCurrentLimitMinMax(vi_, nullptr, &low, &high), VI_SUCCESS);
  EXPECT_LT(low, high);
  ASSERT_EQ(quvek_QueryConductanceMinMax(vi_, nullptr, &low, &high), VI_SUCCESS);
  EXPECT_LT(low, high);

  // Relies on the input state constants being consecutive integers from UNREGULATED to
  // REVERSE_VOLTAGE.
  for (ViInt32 state = QUVEK_VAL_INPUT_UNREGULATED; state <= QUVEK_VAL_INPUT_REVERSE_VOLTAGE; ++state) {
    // 7 is neither VI_TRUE nor VI_FALSE, so a result left unwritten is noticed.
    ViBoolean in = 7;
    ASSERT_EQ(quvek_QueryInputState(vi_, nullptr, state, &in), VI_SUCCESS) << state;
    EXPECT_TRUE(in == VI_TRUE || in == VI_FALSE) << state;
  }

  ViInt32 execution = -1, program = -1, step = -1, loop = -1;
  ViReal64 elapsed = -1;
  ASSERT_EQ(quvek_QueryProgramExecutionState(vi_, nullptr, &execution, &program, &step, &loop, &elapsed), VI_SUCCESS);
  // The test has started no program, so the state read back must be stopped.
  EXPECT_EQ(execution, QUVEK_VAL_EXECUTION_STOP);
}

}  // namespace
