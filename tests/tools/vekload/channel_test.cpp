// Channel settings, measurements from the source model, status registers,
// the frame's channel selection and coupling, and triggering.
#include <gtest/gtest.h>

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

// Drives a VirtualLoad inside the test process, without a transport: Execute takes a line of
// commands and returns the replies joined by semicolons. Results are checked by a query or through
// accessors such as Channel, Errors and Coupled, so both the text and the stored state are
// covered. Two parameterized suites run tables of settings and measurements, and the single tests
// cover what depends on model, firmware or the order of commands. Each test builds its own load,
// because settings, errors and the selected channel carry over from one Execute to the next.
LoadConfig Model(const char* model) {
  LoadConfig cfg;
  cfg.model = model;
  return cfg;
}

// Parses independently of the locale. A reply that does not start with a number leaves 0.
double Number(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

struct SettingCase {
  const char* command;  // as the driver writes it
  const char* query;
  // The reply is in the load's own format, not an echo: "CURR:TRIG 2.500" reads back as "2.50000".
  const char* reply;
  friend void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.command; }
};

class VekloadSettings : public ::testing::TestWithParam<SettingCase> {};

// The error list is checked after the query, so a refused command and a refused query both fail
// the case.
TEST_P(VekloadSettings, StoresAndReadsBack) {
  VirtualLoad load(Model("6TA"));
  load.Execute(GetParam().command);
  EXPECT_EQ(load.Execute(GetParam().query), GetParam().reply);
  EXPECT_TRUE(load.Errors().empty()) << load.Errors().front().first;
}

INSTANTIATE_TEST_SUITE_P(
    DriverCommands, VekloadSettings,
    ::testing::Values(SettingCase{"CURR 1.50000", "CURR?", "1.50000"},
                      SettingCase{"CURR:TRIG 2.500", "CURR:TRIG?", "2.50000"},
                      SettingCase{"CURR:PROT 3.00000", "CURR:PROT?", "3.00000"},
                      SettingCase{"CURR:PROT:ACT LIM", "CURR:PROT:ACT?", "LIM"},
                      SettingCase{"POW 100.00000", "POW?", "100.00000"},
                      SettingCase{"POW:PROT 700.00000", "POW:PROT?", "700.00000"},
                      SettingCase{"POW:PROT:ACT TRIP", "POW:PROT:ACT?", "TRIP"},
                      SettingCase{"VOLT 5.00000", "VOLT?", "5.00000"},
                      SettingCase{"VOLT:PROT:UND 2.00000", "VOLT:PROT:UND?", "2.00000"},
                      SettingCase{"VOLT:PROT:STAT 1", "VOLT:PROT:STAT?", "1"},
                      SettingCase{"COND 0.50000", "COND?", "0.50000"},
                      SettingCase{"COND:TRIG 0.250", "COND:TRIG?", "0.25000"},
                      SettingCase{"CURR:SLEW 1.00000", "CURR:SLEW?", "1.00000"},
                      SettingCase{"FUNC:SST 0.05000", "FUNC:SST?", "0.05000"},
                      SettingCase{"INP 1", "INP?", "1"}, SettingCase{"INP:SHOR 1", "INP:SHOR?", "1"},
                      SettingCase{"INP:TRIG 1", "INP:TRIG?", "1"}, SettingCase{"INP:TIM 3600", "INP:TIM?", "3600"},
                      SettingCase{"FUNC:CTIM 1", "FUNC:CTIM?", "1"}, SettingCase{"FUNC:RESP 5", "FUNC:RESP?", "5"},
                      SettingCase{"CURR:RANG MED", "CURR:RANG?", "MED"},
                      SettingCase{"VOLT:RANG LOW", "VOLT:RANG?", "LOW"}, SettingCase{"FUNC CRCV", "FUNC?", "CRCV"},
                      SettingCase{"FUNC CP", ":FUNC:MODE?", "CP"}, SettingCase{"PULS 1", "PULS?", "1"},
                      SettingCase{"SYST:REN 1", "SYST:REN?", "1"}));

// After a semicolon a header continues at the level of the one before, so CR here means
// FUNC:RESP:CR. The single-valued FUNC:RESP, accepted by the 6TA above, is refused on this model.
TEST(VekloadSettingsModel, ResponsePairOnlyOnTheResponsePairModels) {
  VirtualLoad pair(Model("6TL"));
  pair.Execute("FUNC:RESP:CV NORM;CR FAST");
  EXPECT_EQ(pair.Execute("FUNC:RESP:CV?;CR?"), "NORM;FAST");
  pair.Execute("FUNC:RESP 1");
  // Stops the test here when the list is empty, since front() would then be undefined.
  ASSERT_EQ(pair.Errors().size(), 1u);
  EXPECT_EQ(pair.Errors().front().first, -113);
}

// A refused command must also leave the function as it was, still CC.
TEST(VekloadSettingsModel, FrameRefusesConstantPower) {
  VirtualLoad frame(Model("VEK-Y"));
  frame.Execute("FUNC CP");
  ASSERT_EQ(frame.Errors().size(), 1u);
  EXPECT_EQ(frame.Errors().front().first, -224);
  EXPECT_EQ(frame.Channel(1).function, "CC");
}

// The default current maximum is 132 * 1.05 = 138.6. The low range divides it by 100 and the
// voltage maximum by 10, giving 1.386 and 15.75.
TEST(VekloadSettingsModel, MinMaxFollowTheRange) {
  VirtualLoad load;
  EXPECT_EQ(load.Execute("CURR? MAX;:POW? MAX;:COND? MAX;:VOLT? MAX"), "138.60000;693.00000;92.40000;157.50000");
  load.Execute("CURR:RANG LOW;:VOLT:RANG LOW");
  EXPECT_EQ(load.Execute("CURR? MAX;:VOLT? MAX;:CURR? MIN"), "1.38600;15.75000;0.00000");
  // MAX is resolved when the command runs, so it stores the maximum of the low range chosen above.
  load.Execute("CURR MAX");
  EXPECT_DOUBLE_EQ(load.Channel(1).current, 1.386);
}

// The memory is saved before the reset and must still hold 5 A afterwards. Current protection
// returns to 132 * 1.1 = 145.2, not to zero.
TEST(VekloadSettingsModel, ResetRestoresPowerOnSettingsButKeepsMemories) {
  VirtualLoad load;
  load.Execute("CURR 5;:FUNC CV;:INP 1;*SAV 3");
  load.Execute("*RST");
  const ChannelSettings s = load.Channel(1);
  EXPECT_EQ(s.current, 0.0);
  EXPECT_EQ(s.function, "CC");
  EXPECT_FALSE(s.input);
  EXPECT_DOUBLE_EQ(s.current_protection, 132 * 1.1);
  EXPECT_EQ(load.Memory(1, 3).settings.current, 5.0);
}

// Readings of the source model (12 V behind 0.05 ohm by default).
struct MeasureCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* setup;
  double volts;
  double amps;
  // Expected channel summary condition register, which the query returns in decimal.
  unsigned summary;
  friend void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.setup; }
};

class VekloadMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(VekloadMeasure, ModeDependentReadings) {
  const MeasureCase& c = GetParam();
  VirtualLoad load;
  load.Execute(c.setup);
  EXPECT_NEAR(Number(load.Execute("MEAS:VOLT?")), c.volts, 1e-4);
  EXPECT_NEAR(Number(load.Execute("MEAS:CURR?")), c.amps, 1e-4);
  // Power is derived from the other two columns, so a row cannot contradict itself.
  EXPECT_NEAR(Number(load.Execute("MEAS:POW?")), c.volts * c.amps, 1e-3);
  EXPECT_EQ(load.Execute("STAT:CSUM:COND?"), std::to_string(c.summary));
}

// At 4 A the source gives 12 - 4 * 0.05 = 11.8 V. A conductance of 0.5 draws 12 * 0.5 / (1 + 0.5 *
// 0.05) = 6 / 1.025 A. Holding 11 V takes 1 / 0.05 = 20 A, and 23.8 W is met at 11.9 V and 2 A. In
// CCCV, 50 A would pull the source down to 9.5 V, so the 11.5 V limit takes over at 10 A. The
// short draws the maximum of 138.6 A and sets no summary bit.
INSTANTIATE_TEST_SUITE_P(
    Modes, VekloadMeasure,
    ::testing::Values(MeasureCase{"InputOff", "CURR 5", 12, 0, 0},
                      MeasureCase{"ConstantCurrent", "CURR 4;:INP 1", 11.8, 4, 0x01},
                      MeasureCase{"ConstantResistance", "FUNC CR;:COND 0.5;:INP 1", 12 / 1.025, 6 / 1.025, 0x04},
                      MeasureCase{"ConstantVoltage", "FUNC CV;:VOLT 11;:INP 1", 11, 20, 0x02},
                      MeasureCase{"ConstantPower", "FUNC CP;:POW 23.8;:INP 1", 11.9, 2, 0x08},
                      MeasureCase{"CurrentThenVoltageLimit", "FUNC CCCV;:CURR 50;:VOLT 11.5;:INP 1", 11.5, 10, 0x02},
                      MeasureCase{"Short", "INP:SHOR 1;:INP 1", 12 - 138.6 * 0.05, 138.6, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VekloadMeasureSource, SourceIsSettableAndElapsedTimeRuns) {
  VirtualLoad load;
  load.SetSource(24, 0.1);
  load.Execute("CURR 10;:INP 1");
  // CURR? follows MEAS:VOLT? without a leading colon, so it is the measured current; the voltage
  // is 24 - 10 * 0.1 = 23.
  EXPECT_EQ(load.Execute("MEAS:VOLT?;CURR?"), "23.00000;10.00000");
  // The running time depends on the clock, so only its sign is checked; with the input off it
  // reads exactly 0.
  EXPECT_GE(Number(load.Execute("MEAS:ETIM?")), 0.0);
  load.Execute("INP 0");
  EXPECT_EQ(load.Execute("MEAS:ETIM?"), "0.00000");
}

// The 3 A are shared by two units, so firmware 1.2 reports one unit's 1.5 A and 1.3 reports the
// whole channel.
TEST(VekloadMeasureSource, FrameOldFirmwareMeasuresOneUnit) {
  LoadConfig cfg = Model("VEK-Y");
  cfg.firmware = "1.2";
  VirtualLoad old_fw(cfg);  // channel 1 has two units
  old_fw.Execute("CURR 3;:INP 1");
  EXPECT_EQ(old_fw.Execute("MEAS:CURR?"), "1.50000");

  cfg.firmware = "1.3";
  VirtualLoad new_fw(cfg);
  new_fw.Execute("CURR 3;:INP 1");
  EXPECT_EQ(new_fw.Execute("MEAS:CURR?"), "3.00000");
}

TEST(VekloadStatus, QuestionableBitsAndTheirClearing) {
  VirtualLoad load;
  load.SetQuestionable(1, 0x002);  // over-current
  EXPECT_EQ(load.Execute("STAT:QUES:COND?"), "2");
  load.Execute("INP:PROT:CLE");
  EXPECT_EQ(load.Execute("STAT:QUES:COND?"), "0");

  load.SetSource(-5, 0.05);
  EXPECT_EQ(load.Execute("STAT:QUES:COND?"), "2048");  // reverse voltage

  // Back at 12 V, a load of 10 A leaves 11.5 V, below the 11.9 V threshold. The exact 512 also
  // shows that the reverse voltage bit went away with its cause.
  load.SetSource(12, 0.05);
  load.Execute("VOLT:PROT:UND 11.9;:VOLT:PROT:STAT 1;:CURR 10;:INP 1");
  EXPECT_EQ(load.Execute("STAT:QUES:COND?"), "512");  // under-voltage
}

TEST(VekloadFrame, SelectionAddressesTheChannel) {
  VirtualLoad load(Model("VEK-Y"));
  EXPECT_EQ(load.Execute("INST:NSEL?"), "1");
  // The selection takes effect within the line, so CURR and INP already go to channel 3.
  load.Execute("INST:NSEL 3;:CURR 7;:INP 1");
  EXPECT_EQ(load.SelectedChannel(), 3);
  EXPECT_EQ(load.Channel(3).current, 7.0);
  EXPECT_EQ(load.Channel(1).current, 0.0);
  // The suffix of ISUM names the channel whatever is selected: channel 3 runs in constant current,
  // channel 1 is off.
  EXPECT_EQ(load.Execute("STAT:CSUM:INST:ISUM3:COND?;:STAT:CSUM:INST:ISUM1:COND?"), "1;0");

  // This frame has no channel 2. Both lines are refused, the errors are kept in order, and the
  // selection stays at 3.
  load.Execute("INST:NSEL 2");
  load.Execute("STAT:CSUM:INST:ISUM2:COND?");
  ASSERT_EQ(load.Errors().size(), 2u);
  EXPECT_EQ(load.Errors()[0].first, -222);
  EXPECT_EQ(load.Errors()[1].first, -114);
  EXPECT_EQ(load.SelectedChannel(), 3);
}

TEST(VekloadFrame, Coupling) {
  VirtualLoad load(Model("VEK-Y"));
  load.Execute("INST:COUP NONE");
  load.Execute("INST:COUP CH1,CH3");
  EXPECT_EQ(load.Coupled(), (std::vector<int>{1, 3}));
  EXPECT_EQ(load.Execute("INST:COUP?"), "CH1,CH3");
  // One missing channel refuses the whole list and leaves the earlier coupling intact. The single
  // error also proves that NONE was accepted.
  load.Execute("INST:COUP CH1,CH2");
  EXPECT_EQ(load.Errors().size(), 1u);
  EXPECT_EQ(load.Coupled(), (std::vector<int>{1, 3}));
  load.Execute("*RST");
  EXPECT_TRUE(load.Coupled().empty());
}

// A trigger before INIT changes nothing. Once armed, it moves the triggered current and input
// state into the live settings and disarms, so each INIT serves one trigger; ABOR disarms without
// waiting for one.
TEST(VekloadTrigger, SoftwareTriggerNeedsInitiate) {
  VirtualLoad load;
  load.Execute("CURR 1;:CURR:TRIG 2.5;:INP:TRIG 1");
  load.Execute("*TRG");
  EXPECT_EQ(load.Channel(1).current, 1.0);
  load.Execute("INIT:IMM");
  EXPECT_TRUE(load.TriggerArmed());
  load.Execute("*TRG");
  EXPECT_EQ(load.Channel(1).current, 2.5);
  EXPECT_TRUE(load.Channel(1).input);
  EXPECT_FALSE(load.TriggerArmed());
  load.Execute("INIT;:ABOR");
  EXPECT_FALSE(load.TriggerArmed());
}

// The 8T takes its trigger without an INIT, and PATH selects the channel for the commands after
// it.
TEST(VekloadTrigger, OnlyTriggeredValuesSetSinceTheLastTriggerApply) {
  VirtualLoad load(Model("8T"));
  load.Execute("PATH 1;ISET 4;LOAD 1");
  load.Execute("PATH 2;TRIGISET 3");
  load.Execute("TRG");
  EXPECT_EQ(load.Channel(2).current, 3.0);
  // Channel 1 had no triggered values: it keeps its settings.
  EXPECT_EQ(load.Channel(1).current, 4.0);
  EXPECT_TRUE(load.Channel(1).input);
  // The first TRG used up the triggered 3 A, so this one must leave the 1 A just set instead of
  // bringing 3 A back.
  load.Execute("PATH 2;ISET 1;TRG");
  EXPECT_EQ(load.Channel(2).current, 1.0);
}

}  // namespace
}  // namespace vek::vekload
