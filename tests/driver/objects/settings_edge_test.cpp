// Limits, cache use and the conversions of the channel settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/channel_session.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Refusal of a value the setting does not take; RefusedValue then picks the offending number out
// of the error description.
constexpr HRESULT kInvalidValue = static_cast<HRESULT>(0x80047010);
constexpr HRESULT kMethodNotSupported = static_cast<HRESULT>(0x80047011);
constexpr HRESULT kPropertyNotSupported = static_cast<HRESULT>(0x80047012);

// A 12 A rating puts the limit at 12 * 1.05 = 12.6, which five decimals show exactly. The other
// ratings keep their defaults.
vek::vekload::LoadConfig TwelveAmps() {
  vek::vekload::LoadConfig load;
  load.ratings.current = 12;
  return load;
}

class SettingsEdgeTest : public ChannelTest {
 protected:
  // Simulation switched on after a real Initialize: the instrument is still there.
  void SwitchSimulationOn() {
    vek::com::ComPtr<IIviDriverOperation> operation;
    ASSERT_EQ(Root()->get_DriverOperation(operation.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(operation->put_Simulate(VARIANT_TRUE), S_OK);
  }
};

TEST_F(SettingsEdgeTest, CurrentLimitStopsFivePercentAboveTheRatingUnlessRangeCheckIsOff) {
  Open("6T", u"", u"", TwelveAmps());
  double minimum = -1, maximum = -1;
  ASSERT_EQ(In()->QueryCurrentLimitMinMax(&minimum, &maximum), S_OK);
  EXPECT_EQ(minimum, 0);
  EXPECT_NEAR(maximum, 12.6, 1e-12);
  EXPECT_EQ(In()->put_CurrentLimit(12.6), S_OK);
  // 12.6 itself is still allowed and 12.61 is just beyond. The refusal keeps the value off the
  // wire, so the transcript below holds one line.
  EXPECT_EQ(In()->put_CurrentLimit(12.61), kInvalidValue);
  const std::string description = LastErrorDescription();
  EXPECT_EQ(RefusedValue(description), "12.610000");
  EXPECT_THAT(description, ::testing::HasSubstr("\"put_CurrentLimit\""));
  EXPECT_THAT(Sent(1), ElementsAre("CURR 12.60000"));

  Open("6T", u"RangeCheck=false", u"", TwelveAmps());
  EXPECT_EQ(In()->put_CurrentLimit(12.6), S_OK);
  EXPECT_EQ(In()->put_CurrentLimit(12.61), S_OK);
  EXPECT_THAT(Sent(2), ElementsAre("CURR 12.60000", "CURR 12.61000"));
  // Numbers that are not finite never reach the wire.
  EXPECT_EQ(In()->put_CurrentLimit(std::numeric_limits<double>::quiet_NaN()), kInvalidValue);
  // This session has RangeCheck=false, so the refusal of NaN and infinity is independent of the
  // range check.
  EXPECT_EQ(In()->put_TriggeredCurrentLimit(std::numeric_limits<double>::infinity()), kInvalidValue);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(SettingsEdgeTest, RangesAreWrittenOnceAndOnlyARealChangeForgetsTheLevels) {
  for (const char16_t* options : {u"", u"Cache=false"}) {
    Open("6T", options);
    const bool cache = std::u16string_view(options).empty();
    SCOPED_TRACE(cache ? "cache" : "no cache");
    ASSERT_EQ(In()->put_CurrentLimit(1.5), S_OK);
    // The range is new to the driver, so it is sent and the remembered 1.5 is dropped; the same
    // level then has to go out again even with the cache on.
    ASSERT_EQ(In()->put_CurrentRange(QuelmorVekRangeHigh), S_OK);
    ASSERT_EQ(In()->put_CurrentLimit(1.5), S_OK);  // the range change forgot it
    // High is already set, so this sends nothing, with Cache=false as well: both transcripts hold
    // CURR:RANG HIGH once. Range and level are therefore remembered under different rules.
    ASSERT_EQ(In()->put_CurrentRange(QuelmorVekRangeHigh), S_OK);
    ASSERT_EQ(In()->put_CurrentLimit(1.5), S_OK);  // kept: nothing changed
    if (cache) {
      EXPECT_THAT(Sent(3), ElementsAre("CURR 1.50000", "CURR:RANG HIGH", "CURR 1.50000"));
    } else {
      EXPECT_THAT(Sent(4), ElementsAre("CURR 1.50000", "CURR:RANG HIGH", "CURR 1.50000", "CURR 1.50000"));
    }
  }
  // A function change always forgets the levels.
  Open("6T");
  ASSERT_EQ(In()->put_CurrentLimit(2), S_OK);
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCC), S_OK);
  ASSERT_EQ(In()->put_CurrentLimit(2), S_OK);
  // The repeated function is not sent, yet the level after it is: five puts give four lines, with
  // CURR 2.00000 three times. A repeated range, by contrast, keeps the levels.
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCC), S_OK);
  ASSERT_EQ(In()->put_CurrentLimit(2), S_OK);
  EXPECT_THAT(Sent(4), ElementsAre("CURR 2.00000", "FUNC CC", "CURR 2.00000", "CURR 2.00000"));
}

TEST_F(SettingsEdgeTest, RefusedEnumerationsSendNothing) {
  Open("6T");
  // Medium exists for the current range but not for the voltage range. The description names it by
  // its number, 1.
  EXPECT_EQ(In()->put_VoltageRange(QuelmorVekRangeMedium), kInvalidValue);
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "1");
  EXPECT_EQ(In()->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(3)), kInvalidValue);
  EXPECT_EQ(In()->put_OCPBehavior(static_cast<QuelmorVekProtectionBehaviorEnum>(2)), kInvalidValue);
  EXPECT_EQ(In()->put_Function(static_cast<QuelmorVekFunctionEnum>(0)), kInvalidValue);
  EXPECT_EQ(In()->put_Function(static_cast<QuelmorVekFunctionEnum>(7)), kInvalidValue);
  EXPECT_EQ(In()->put_Synchronized(VARIANT_TRUE), kInvalidValue);
  // A model that refuses coupling accepts being told not to couple, and reports false without
  // asking the load.
  EXPECT_EQ(In()->put_Synchronized(VARIANT_FALSE), S_OK);
  VARIANT_BOOL synchronized = VARIANT_TRUE;
  EXPECT_EQ(In()->get_Synchronized(&synchronized), S_OK);
  EXPECT_EQ(synchronized, VARIANT_FALSE);
  double value = 0;
  EXPECT_EQ(In()->get_TriggeredCurrentLimit(&value), kPropertyNotSupported);
  EXPECT_EQ(In()->get_TriggeredConductance(&value), kPropertyNotSupported);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(SettingsEdgeTest, AnUnknownWordReadsAsMinusOne) {
  Open("6T", u"Cache=false");
  Load().ReplaceNextReply("HUGE\n");
  QuelmorVekRangeTypeEnum range = QuelmorVekRangeLow;
  ASSERT_EQ(In()->get_CurrentRange(&range), S_OK);
  EXPECT_EQ(range, -1);
}

TEST_F(SettingsEdgeTest, TriggerLevelsKeepEveryDigitTheyNeed) {
  Open("6T");
  // Three decimals are the minimum, not a fixed format: 0.0004 would become 0.000 and 0.00001
  // would vanish too, so they get four and five, while 2 stays 2.000.
  ASSERT_EQ(In()->put_TriggeredCurrentLimit(0.0004), S_OK);
  ASSERT_EQ(In()->put_TriggeredConductance(0.00001), S_OK);
  ASSERT_EQ(In()->put_TriggeredCurrentLimit(2), S_OK);
  EXPECT_THAT(Sent(3), ElementsAre("CURR:TRIG 0.0004", "COND:TRIG 0.00001", "CURR:TRIG 2.000"));
  EXPECT_NEAR(Load().Channel(1).triggered_current, 2, 1e-12);
  EXPECT_NEAR(Load().Channel(1).triggered_conductance, 0.00001, 1e-12);
}

TEST_F(SettingsEdgeTest, TriggeredLevelsForgetTheSettingTheyShadow) {
  Open("6T");
  ASSERT_EQ(In()->put_CurrentLimit(1), S_OK);
  // Writing the triggered level makes the driver forget the cached current limit, so the unchanged
  // 1 is sent again. UVPEnabled does the same to UVP further down.
  ASSERT_EQ(In()->put_TriggeredCurrentLimit(1), S_OK);
  ASSERT_EQ(In()->put_CurrentLimit(1), S_OK);
  ASSERT_EQ(In()->put_UVP(2), S_OK);
  ASSERT_EQ(In()->put_UVPEnabled(VARIANT_TRUE), S_OK);
  ASSERT_EQ(In()->put_UVP(2), S_OK);
  EXPECT_THAT(Sent(6), ElementsAre("CURR 1.00000", "CURR:TRIG 1.000", "CURR 1.00000", "VOLT:PROT:UND 2.00000",
                                   "VOLT:PROT:STAT 1", "VOLT:PROT:UND 2.00000"));
}

TEST_F(SettingsEdgeTest, OlderModelsShareTheCurrentSettingWithTheProtection) {
  Open("8T", u"", u"CH0");
  ASSERT_EQ(In()->put_OCP(3), S_OK);
  double current = 0;
  // Both properties go through ISET on this model and share one cached value, so what was put as
  // OCP answers this read and no ISET? appears.
  ASSERT_EQ(In()->get_CurrentLimit(&current), S_OK);
  EXPECT_EQ(current, 3);
  EXPECT_THAT(Sent(2), ElementsAre("PATH 0", "ISET 3.00000"));
}

TEST_F(SettingsEdgeTest, OlderModelsTakeAResistance) {
  Open("8T", u"", u"CH0");  // model 448: 40 S
  // The load takes ohms: 1 / 0.5 = 2. The read that follows comes from the cache as a conductance,
  // so no RSET? is expected.
  ASSERT_EQ(In()->put_Conductance(0.5), S_OK);
  double conductance = 0;
  ASSERT_EQ(In()->get_Conductance(&conductance), S_OK);
  EXPECT_DOUBLE_EQ(conductance, 0.5);
  ASSERT_EQ(In()->put_TriggeredConductance(0.5), S_OK);
  EXPECT_THAT(Sent(3), ElementsAre("PATH 0", "RSET 2.00000", "TRIGRSET 2.000"));
  EXPECT_NEAR(Load().Channel(0).conductance, 0.5, 1e-9);
  // Checked as a resistance from 1/42 ohm up; 50 S is 0.02 ohm.
  EXPECT_EQ(In()->put_TriggeredConductance(50), kInvalidValue);
  // 42 S is 5 % above the 40 S rating, so the smallest resistance is 1 / 42, about 0.0238 ohm. 1 /
  // 50 = 0.02 falls below it, and the description shows the resistance, not the 50 passed in.
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "0.020000");
  EXPECT_EQ(In()->put_Conductance(50), kInvalidValue);
  // No conductance is an infinite resistance: refused.
  EXPECT_EQ(In()->put_Conductance(0), kInvalidValue);
  EXPECT_EQ(In()->put_TriggeredConductance(0), kInvalidValue);
  EXPECT_THAT(Sent(), IsEmpty());
  // Without the cache the reply is converted back.
  Open("8T", u"Cache=false", u"CH0");
  ASSERT_EQ(In()->put_Conductance(4), S_OK);
  ASSERT_EQ(In()->get_Conductance(&conductance), S_OK);
  EXPECT_DOUBLE_EQ(conductance, 4);
  EXPECT_THAT(Commands(2), ElementsAre("RSET 0.25000", "RSET?"));
}

TEST_F(SettingsEdgeTest, OlderModelsReadAResistanceOfZeroAsInfiniteConductance) {
  Open("8T", u"Cache=false", u"CH0");
  Load().ReplaceNextReply("0\n");
  double conductance = 0;
  ASSERT_EQ(In()->get_Conductance(&conductance), S_OK);
  EXPECT_TRUE(std::isinf(conductance) && conductance > 0) << conductance;
  EXPECT_THAT(Commands(1), ElementsAre("RSET?"));
  // The simulated read's default stays 0, and nothing is sent.
  SwitchSimulationOn();
  // The default is a conductance already. If it went through the reciprocal like a reply, 0 would
  // come back as infinity; -1 shows that the getter wrote the 0.
  conductance = -1;
  ASSERT_EQ(In()->get_Conductance(&conductance), S_OK);
  EXPECT_EQ(conductance, 0);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(SettingsEdgeTest, OlderModelsSendTimesAsTableIndexes) {
  struct Case {
    double seconds;
    bool softStart;
    const char* command;
    double readBack;
  };
  // A time between two entries takes the lower one: 0.03 lies between 0.02 (index 5) and 0.05
  // (index 6) and is sent as 5. Times outside the table take the nearest end: 5 becomes index 7,
  // 0.1 s, and 0.00001 becomes index 0, 0.00005 s. The two settings have separate tables, so index
  // 0 means different times.
  const Case cases[] = {
      {0.03, true, "STARTTIME 5", 0.02}, {0.0005, true, "STARTTIME 0", 0.0001}, {0.1, true, "STARTTIME 7", 0.1},
      {5, true, "STARTTIME 7", 0.1},     {0.0003, false, "TRTF 2", 0.0002},     {0.00001, false, "TRTF 0", 0.00005},
      {0.001, false, "TRTF 4", 0.001},
  };
  Open("8T", u"Cache=false", u"CH0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    double back = 0;
    if (c.softStart) {
      ASSERT_EQ(In()->put_SoftStartTime(c.seconds), S_OK);
      ASSERT_EQ(In()->get_SoftStartTime(&back), S_OK);
    } else {
      ASSERT_EQ(In()->put_TrTf(c.seconds), S_OK);
      ASSERT_EQ(In()->get_TrTf(&back), S_OK);
    }
    EXPECT_DOUBLE_EQ(back, c.readBack);
    const std::string command = c.command;
    EXPECT_THAT(Commands(2), ElementsAre(command, command.substr(0, command.find(' ')) + "?"));
  }
  // An index the table does not know reads as the longest time.
  Load().ReplaceNextReply("9\n");
  double back = 0;
  ASSERT_EQ(In()->get_TrTf(&back), S_OK);
  EXPECT_DOUBLE_EQ(back, 0.01);
}

TEST_F(SettingsEdgeTest, ResponseIsAPairOfSpeedsOnTheLModels) {
  for (const char* model : {"6TL", "6TK"}) {
    Open(model, u"Cache=false");
    SCOPED_TRACE(model);
    // The code packs two speeds: 1000 is CV NORM and 2000 CV FAST, and adding 1 makes CR FAST. So
    // 1001 is CV NORM with CR FAST, and 2001 below is FAST for both.
    ASSERT_EQ(In()->put_Response(1001), S_OK);
    ASSERT_EQ(In()->put_Response(2000), S_OK);
    LONG code = 0;
    ASSERT_EQ(In()->get_Response(&code), S_OK);
    EXPECT_EQ(code, 2000);
    EXPECT_THAT(Sent(3), ElementsAre("FUNC:RESP:CV NORM;CR FAST", "FUNC:RESP:CV FAST;CR NORM", "FUNC:RESP:CV?;CR?"));
    EXPECT_EQ(In()->put_Response(3), kInvalidValue);
    EXPECT_EQ(RefusedValue(LastErrorDescription()), "3");
    Load().ReplaceNextReply("FAST;FAST\n");
    ASSERT_EQ(In()->get_Response(&code), S_OK);
    EXPECT_EQ(code, 2001);
    Load().ReplaceNextReply("FAST\n");
    ASSERT_EQ(In()->get_Response(&code), S_OK);
    EXPECT_EQ(code, 0);
  }
}

TEST_F(SettingsEdgeTest, FunctionOfTheFrameAndOfTheOlderModels) {
  Open("VEK-Y", u"", u"CH3");
  EXPECT_EQ(In()->put_Function(QuelmorVekFunctionModeCP), kInvalidValue);
  EXPECT_EQ(RefusedValue(LastErrorDescription()), "4");
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCR), S_OK);
  EXPECT_THAT(Sent(2), ElementsAre("INST:NSEL 3", "FUNC CR"));

  Open("8T", u"", u"CH2");
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCP), S_OK);
  QuelmorVekFunctionEnum function = QuelmorVekFunctionModeCC;
  // On the wire CP is the same pair as CC, CCCR 1 with CV 0, so the answer comes from what the
  // driver remembers. The put that follows is a repeat and sends nothing.
  ASSERT_EQ(In()->get_Function(&function), S_OK);
  EXPECT_EQ(function, QuelmorVekFunctionModeCP);  // the pair alone reads as CC
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCP), S_OK);
  EXPECT_THAT(Sent(3), ElementsAre("PATH 2", "CCCR 1", "CV 0"));

  Open("8T", u"Cache=false", u"CH2");
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCRCV), S_OK);
  // With the cache off the function is rebuilt from two replies: 2 and 1 make CRCV, where 2 and 0
  // stand for CR.
  ASSERT_EQ(In()->get_Function(&function), S_OK);
  EXPECT_EQ(function, QuelmorVekFunctionModeCRCV);
  EXPECT_THAT(Commands(4), ElementsAre("CCCR 2", "CV 1", "CCCR?", "CV?"));
}

TEST_F(SettingsEdgeTest, FrameCouplingAndPower) {
  Open("VEK-Y", u"", u"CH1");
  // An old coupling is dropped before the new one is made, so one put gives two commands. The read
  // below needs no query.
  ASSERT_EQ(In()->put_Synchronized(VARIANT_TRUE), S_OK);
  VARIANT_BOOL synchronized = VARIANT_FALSE;
  ASSERT_EQ(In()->get_Synchronized(&synchronized), S_OK);
  EXPECT_EQ(synchronized, VARIANT_TRUE);
  EXPECT_THAT(Sent(2), ElementsAre("INST:COUP NONE", "INST:COUP CH1"));
  // The frame takes no power setting.
  EXPECT_EQ(In()->put_PowerLimit(10), S_OK);
  // The write above is accepted without a command, while reading fails as a property and the
  // limits query as a method, each with its own code.
  double power = 0;
  EXPECT_EQ(In()->get_PowerLimit(&power), kPropertyNotSupported);
  double minimum = 0, maximum = 0;
  EXPECT_EQ(In()->QueryPowerLimitMinMax(&minimum, &maximum), kMethodNotSupported);
  EXPECT_EQ(In()->put_Response(3), S_OK);
  EXPECT_THAT(Sent(), IsEmpty());
}

TEST_F(SettingsEdgeTest, TheFrameIsUncoupledAlsoWhenSimulationWasSwitchedOnLater) {
  Open("VEK-Y", u"", u"CH1");
  SwitchSimulationOn();
  // Coupling sends NONE and CH1, uncoupling sends NONE, and the recall one more NONE: four lines
  // in all.
  ASSERT_EQ(In()->put_Synchronized(VARIANT_TRUE), S_OK);
  ASSERT_EQ(In()->put_Synchronized(VARIANT_FALSE), S_OK);
  vek::com::ComPtr<IQuelmorVekMemory> memory;
  ASSERT_EQ(In()->get_Memory(memory.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(memory->Recall(1), S_OK);
  // The recall itself is simulated; the coupling commands reach the frame.
  EXPECT_THAT(Sent(4), ElementsAre("INST:COUP NONE", "INST:COUP CH1", "INST:COUP NONE", "INST:COUP NONE"));
}

TEST_F(SettingsEdgeTest, SimulationReadsItsDefaultsUntilSet) {
  OpenSimulated();
  VARIANT_BOOL flag = VARIANT_FALSE;
  for (auto get :
       {&IQuelmorVekInput::get_Short, &IQuelmorVekInput::get_Enabled, &IQuelmorVekInput::get_TriggeredEnabled}) {
    // Reset in each pass, or a getter that wrote nothing would pass on the TRUE left by the one
    // before.
    flag = VARIANT_FALSE;
    ASSERT_EQ((In()->*get)(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
  }
  QuelmorVekRangeTypeEnum range = QuelmorVekRangeLow;
  ASSERT_EQ(In()->get_CurrentRange(&range), S_OK);
  EXPECT_EQ(range, QuelmorVekRangeHigh);
  QuelmorVekFunctionEnum function = QuelmorVekFunctionModeCR;
  ASSERT_EQ(In()->get_Function(&function), S_OK);
  EXPECT_EQ(function, QuelmorVekFunctionModeCC);
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCV), S_OK);
  ASSERT_EQ(In()->get_Function(&function), S_OK);
  EXPECT_EQ(function, QuelmorVekFunctionModeCV);
  double current = -1;
  ASSERT_EQ(In()->get_CurrentLimit(&current), S_OK);
  EXPECT_EQ(current, 0);
  // The simulated 6TA is rated 132 A, 660 W, 150 V, 88 S.
  double minimum = 0, maximum = 0;
  ASSERT_EQ(In()->QueryOcpMinMax(&minimum, &maximum), S_OK);
  // The protection may go 10 % above the rating, 145.2 A here, against 5 % for the current limit.
  // Undervoltage protection ends at the rating itself, 150 V.
  EXPECT_NEAR(maximum, 132 * 1.1, 1e-9);
  ASSERT_EQ(In()->QueryUvpMinMax(&minimum, &maximum), S_OK);
  EXPECT_NEAR(maximum, 150, 1e-9);
}

}  // namespace
