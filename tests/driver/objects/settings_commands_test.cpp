// Each channel setting's command and query in both command sets, checked on
// the load's transcript, and read back through the load.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/channel_session.h"

namespace {
using namespace vek::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each vector lists the exact lines expected, in order, from a single put or a single get. The
// method pointers are called on In() in the test below.
struct RealCase {
  const char* name;
  HRESULT (IQuelmorVekInput::*put)(double);
  HRESULT (IQuelmorVekInput::*get)(double*);  // null: write only
  double value;
  std::vector<std::string> scpiWrite, scpiRead;  // empty write: not checked in this set
  // An empty legacyWrite makes the test skip the whole row on the 8T, the read as well as the
  // write.
  std::vector<std::string> legacyWrite, legacyRead;
};

// The older set works with other quantities in places. Conductance 0.5 goes out as the resistance
// 1 / 0.5 = 2, and SoftStartTime 0.05 as the table index 6. CurrentLimit and OCP share ISET, as
// PowerLimit and OPP share PSET. The values survive rounding to the printed decimals; otherwise
// the read-back comparison would fail.
const RealCase kRealCases[] = {
    {"CurrentLimit",
     &IQuelmorVekInput::put_CurrentLimit,
     &IQuelmorVekInput::get_CurrentLimit,
     1.5,
     {"CURR 1.50000"},
     {"CURR?"},
     {"ISET 1.50000"},
     {"ISET?"}},
    {"OCP",
     &IQuelmorVekInput::put_OCP,
     &IQuelmorVekInput::get_OCP,
     2.25,
     {"CURR:PROT 2.25000"},
     {"CURR:PROT?"},
     {"ISET 2.25000"},
     {"ISET?"}},
    {"PowerLimit",
     &IQuelmorVekInput::put_PowerLimit,
     &IQuelmorVekInput::get_PowerLimit,
     40,
     {"POW 40.00000"},
     {"POW?"},
     {"PSET 40.00000"},
     {"PSET?"}},
    {"OPP",
     &IQuelmorVekInput::put_OPP,
     &IQuelmorVekInput::get_OPP,
     45.5,
     {"POW:PROT 45.50000"},
     {"POW:PROT?"},
     {"PSET 45.50000"},
     {"PSET?"}},
    {"VoltageLevel",
     &IQuelmorVekInput::put_VoltageLevel,
     &IQuelmorVekInput::get_VoltageLevel,
     12.125,
     {"VOLT 12.12500"},
     {"VOLT?"},
     {"VSET 12.12500"},
     {"VSET?"}},
    {"UVP",
     &IQuelmorVekInput::put_UVP,
     &IQuelmorVekInput::get_UVP,
     3.5,
     {"VOLT:PROT:UND 3.50000"},
     {"VOLT:PROT:UND?"},
     {},
     {}},
    {"Conductance",
     &IQuelmorVekInput::put_Conductance,
     &IQuelmorVekInput::get_Conductance,
     0.5,
     {"COND 0.50000"},
     {"COND?"},
     {"RSET 2.00000"},
     {"RSET?"}},
    {"SlewRate",
     &IQuelmorVekInput::put_SlewRate,
     &IQuelmorVekInput::get_SlewRate,
     0.75,
     {"CURR:SLEW 0.75000"},
     {"CURR:SLEW?"},
     {},
     {}},
    {"SoftStartTime",
     &IQuelmorVekInput::put_SoftStartTime,
     &IQuelmorVekInput::get_SoftStartTime,
     0.05,
     {"FUNC:SST 0.05000"},
     {"FUNC:SST?"},
     {"STARTTIME 6"},
     {"STARTTIME?"}},
    // No cache entry: three decimals.
    {"TriggeredCurrentLimit",
     &IQuelmorVekInput::put_TriggeredCurrentLimit,
     nullptr,
     1.5,
     {"CURR:TRIG 1.500"},
     {},
     {"TRIGISET 1.500"},
     {}},
    {"TriggeredConductance",
     &IQuelmorVekInput::put_TriggeredConductance,
     nullptr,
     0.5,
     {"COND:TRIG 0.500"},
     {},
     {"TRIGRSET 2.000"},
     {}},
};

class SettingsCommandsTest : public ChannelTest {};

TEST_F(SettingsCommandsTest, RealSettingsUseTheirCommandsInEachSet) {
  for (const char* model : {"6T", "8T"}) {
    const bool legacy = std::string(model) == "8T";
    // With the cache on, a get that follows a put of the same setting could be answered from
    // memory, and the expected query would be missing.
    Open(model, u"Cache=false");
    for (const RealCase& c : kRealCases) {
      SCOPED_TRACE(std::string(model) + " " + c.name);
      const auto& write = legacy ? c.legacyWrite : c.scpiWrite;
      const auto& read = legacy ? c.legacyRead : c.scpiRead;
      if (write.empty()) continue;
      ASSERT_EQ((In()->*c.put)(c.value), S_OK) << LastErrorDescription();
      // Commands leaves out the channel selection that Sent shows on the 8T (PATH), so a row need
      // not know whether it is the first to use the channel. The next check sees just the lines
      // sent since this one.
      EXPECT_THAT(Commands(write.size()), ElementsAreArray(write));
      // Write-only rows hold a null pointer here, and calling through it would be undefined.
      if (!c.get) continue;
      // No row uses -1, so a getter that returns S_OK without writing its result is caught below.
      double back = -1;
      ASSERT_EQ((In()->*c.get)(&back), S_OK) << LastErrorDescription();
      EXPECT_THAT(Commands(read.size()), ElementsAreArray(read));
      // The tolerance leaves room for the trip through decimal text and, for conductance on the
      // 8T, through the reciprocal: a reply of 2 becomes 0.5 again.
      EXPECT_NEAR(back, c.value, 1e-9);
    }
    EXPECT_TRUE(Load().Errors().empty());
  }
}

// A put is expected as the command, a space and 0 or 1, and a get as the command with a question
// mark, so INP stands for INP 1, INP 0 and INP?.
struct SwitchCase {
  const char* name;
  HRESULT (IQuelmorVekInput::*put)(VARIANT_BOOL);
  HRESULT (IQuelmorVekInput::*get)(VARIANT_BOOL*);
  const char* scpi;    // command; the query adds "?"
  const char* legacy;  // null: handled without these commands
};

const SwitchCase kSwitchCases[] = {
    {"Enabled", &IQuelmorVekInput::put_Enabled, &IQuelmorVekInput::get_Enabled, "INP", "LOAD"},
    {"Short", &IQuelmorVekInput::put_Short, &IQuelmorVekInput::get_Short, "INP:SHOR", "SHORT"},
    {"TriggeredEnabled", &IQuelmorVekInput::put_TriggeredEnabled, &IQuelmorVekInput::get_TriggeredEnabled, "INP:TRIG",
     "INP:TRIG"},
    {"UVPEnabled", &IQuelmorVekInput::put_UVPEnabled, &IQuelmorVekInput::get_UVPEnabled, "VOLT:PROT:STAT", nullptr},
    {"CountTime", &IQuelmorVekInput::put_CountTime, &IQuelmorVekInput::get_CountTime, "FUNC:CTIM", nullptr},
};

TEST_F(SettingsCommandsTest, SwitchesSendZeroOrOneAndReadAnyNonZeroAsTrue) {
  for (const char* model : {"6T", "8T"}) {
    const bool legacy = std::string(model) == "8T";
    Open(model);
    for (const SwitchCase& c : kSwitchCases) {
      const char* command = legacy ? c.legacy : c.scpi;
      if (!command) continue;
      SCOPED_TRACE(std::string(model) + " " + c.name);
      // Any non-zero boolean is true; switches have no cache entry.
      for (VARIANT_BOOL in : {VARIANT_BOOL(1), VARIANT_TRUE, VARIANT_FALSE}) {
        // VARIANT_TRUE is -1, so the input 1 is neither of the two named constants. It must still
        // go out as 1 and read back as VARIANT_TRUE.
        ASSERT_EQ((In()->*c.put)(in), S_OK) << LastErrorDescription();
        VARIANT_BOOL back = 7;
        ASSERT_EQ((In()->*c.get)(&back), S_OK) << LastErrorDescription();
        EXPECT_EQ(back, in ? VARIANT_TRUE : VARIANT_FALSE);
        const std::string value = in ? "1" : "0";
        EXPECT_THAT(Commands(2), ElementsAre(std::string(command) + " " + value, std::string(command) + "?"));
      }
    }
  }
}

TEST_F(SettingsCommandsTest, EnumeratedSettingsGoOutAsWordsOnScpiModels) {
  Open("6T", u"Cache=false");
  // The enumerations have different types, so their methods cannot share one member pointer type.
  // Lambdas bring them to a common form that works with LONG.
  struct WordCase {
    std::function<HRESULT()> put;
    std::function<HRESULT(LONG*)> get;
    LONG value;
    const char* command;
  };
  IQuelmorVekInput2* in = In();
  const WordCase cases[] = {
      {[&] { return in->put_CurrentRange(QuelmorVekRangeMedium); },
       [&](LONG* v) { return in->get_CurrentRange(reinterpret_cast<QuelmorVekRangeTypeEnum*>(v)); }, 1,
       "CURR:RANG MED"},
      {[&] { return in->put_VoltageRange(QuelmorVekRangeLow); },
       [&](LONG* v) { return in->get_VoltageRange(reinterpret_cast<QuelmorVekRangeTypeEnum*>(v)); }, 0,
       "VOLT:RANG LOW"},
      {[&] { return in->put_OCPBehavior(QuelmorVekProtectionLimit); },
       [&](LONG* v) { return in->get_OCPBehavior(reinterpret_cast<QuelmorVekProtectionBehaviorEnum*>(v)); }, 0,
       "CURR:PROT:ACT LIM"},
      {[&] { return in->put_OPPBehavior(QuelmorVekProtectionTrip); },
       [&](LONG* v) { return in->get_OPPBehavior(reinterpret_cast<QuelmorVekProtectionBehaviorEnum*>(v)); }, 1,
       "POW:PROT:ACT TRIP"},
      {[&] { return in->put_Function(QuelmorVekFunctionModeCRCV); },
       [&](LONG* v) { return in->get_Function(reinterpret_cast<QuelmorVekFunctionEnum*>(v)); }, 6, "FUNC CRCV"},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_EQ(c.put(), S_OK) << LastErrorDescription();
    // -5 differs from every expected number and also from -1, which is what an unknown word reads
    // as.
    LONG back = -5;
    ASSERT_EQ(c.get(&back), S_OK) << LastErrorDescription();
    EXPECT_EQ(back, c.value);
    const std::string command = c.command;
    EXPECT_THAT(Sent(2), ElementsAre(command, command.substr(0, command.find(' ')) + "?"));
  }
  EXPECT_TRUE(Load().Errors().empty());
}

TEST_F(SettingsCommandsTest, IntegerSettingsOfScpiModels) {
  Open("6T");
  ASSERT_EQ(In()->put_CutoffTimer(3599999), S_OK);
  LONG timer = 0;
  ASSERT_EQ(In()->get_CutoffTimer(&timer), S_OK);
  EXPECT_EQ(timer, 3599999);
  EXPECT_EQ(In()->put_CutoffTimer(3600000), static_cast<HRESULT>(0x80047010));
  ASSERT_EQ(In()->put_Response(7), S_OK);
  LONG response = 0;
  ASSERT_EQ(In()->get_Response(&response), S_OK);
  EXPECT_EQ(response, 7);
  EXPECT_EQ(In()->put_Response(8), static_cast<HRESULT>(0x80047010));
  // Four lines for six calls: the refused values sent nothing, and both reads reached the load
  // although the cache was left at its default.
  EXPECT_THAT(Sent(4), ElementsAre("INP:TIM 3599999", "INP:TIM?", "FUNC:RESP 7", "FUNC:RESP?"));
}

TEST_F(SettingsCommandsTest, OlderModelsSelectTheirChannelOnceAndSendTheOlderCommands) {
  Open("8T", u"", u"CH3");
  ASSERT_EQ(In()->put_CurrentLimit(3), S_OK);
  // One function takes two commands in this set: CR is CCCR 2 followed by CV 0. The range below
  // likewise goes out twice, as CCRANGE and CRRANGE.
  ASSERT_EQ(In()->put_Function(QuelmorVekFunctionModeCR), S_OK);
  ASSERT_EQ(In()->put_CurrentRange(QuelmorVekRangeLow), S_OK);
  ASSERT_EQ(In()->put_TrTf(0.0003), S_OK);
  double trtf = 0;
  ASSERT_EQ(In()->get_TrTf(&trtf), S_OK);
  // 0.0003 lies between table entries and is sent as index 2, which stands for 0.0002. The cache
  // holds that rounded time, not the argument.
  EXPECT_DOUBLE_EQ(trtf, 0.0002);
  // The rise/fall time reads back from the cache: no query.
  EXPECT_THAT(Sent(7), ElementsAre("PATH 3", "ISET 3.00000", "CCCR 2", "CV 0", "CCRANGE 0", "CRRANGE 0", "TRTF 2"));
  EXPECT_EQ(Load().Channel(3).current_range, "LOW");
  EXPECT_EQ(Load().Channel(3).function, "CR");
  // Settings the older set lacks: answered or ignored without commands.
  double uvp = -1;
  EXPECT_EQ(In()->get_UVP(&uvp), S_OK);
  EXPECT_EQ(uvp, 0);
  EXPECT_EQ(In()->put_UVP(1), static_cast<HRESULT>(0x80047012));
  EXPECT_EQ(In()->put_UVPEnabled(VARIANT_TRUE), static_cast<HRESULT>(0x80047012));
  // Limit is accepted without a command and Trip is refused, as an invalid value rather than an
  // unsupported property.
  EXPECT_EQ(In()->put_OCPBehavior(QuelmorVekProtectionLimit), S_OK);
  EXPECT_EQ(In()->put_OCPBehavior(QuelmorVekProtectionTrip), static_cast<HRESULT>(0x80047010));
  EXPECT_EQ(In()->put_Response(1001), S_OK);
  EXPECT_EQ(In()->put_SlewRate(1), S_OK);
  double slew = 0;
  EXPECT_EQ(In()->get_SlewRate(&slew), static_cast<HRESULT>(0x80047012));
  // The unsupported property is reported even with a null result pointer, so that answer does not
  // depend on having somewhere to write.
  EXPECT_EQ(In()->get_CutoffTimer(nullptr), static_cast<HRESULT>(0x80047012));
  // Starts at Low so that High can only come from the getter, which answers without asking the
  // load.
  QuelmorVekRangeTypeEnum voltageRange = QuelmorVekRangeLow;
  EXPECT_EQ(In()->get_VoltageRange(&voltageRange), S_OK);
  EXPECT_EQ(voltageRange, QuelmorVekRangeHigh);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
