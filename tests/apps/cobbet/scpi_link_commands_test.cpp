// The link's further commands against the virtual load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcommon/StepData.h"
#include "cobbet/ComError.h"
#include "cobbet/NewGuid.h"
#include "cobbet/Vek.h"
#include "support/LoadFixture.h"
#include "text/number_text.h"

namespace {

using vek::app::STEPDATA;
using vek::cobbet::CComError;
using vek::cobbet::CVek;

// Runs each test on a link freshly opened to the virtual load. A test calls the link, then
// compares the lines the load recorded with the exact text expected, or asks the load directly to
// check what the link returned.
class ScpiLinkCommands : public vek::test::CobbetLoadTest {
 protected:
  void SetUp() override {
    CobbetLoadTest::SetUp();
    ASSERT_NO_THROW(link_.Open(rm_.Get(), resource_));
    // Drops anything that opening the link sent, so a test's transcript starts with its own
    // commands.
    load_.ClearTranscript();
  }
  // What the operation sent, without the error polls.
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    // Only a line that is exactly the poll is left out, so a test that must prove nothing went out
    // looks at Transcript() itself.
    for (const std::string& line : load_.Transcript())
      if (line != "SYST:ERR?") out.push_back(line);
    return out;
  }
  CVek link_;
};

TEST_F(ScpiLinkCommands, SimpleCommandsGoOutAsWritten) {
  struct Case {
    const char* name;
    void (*call)(CVek&);
    std::vector<std::string> sent;
  };
  // Flags go out as 0 or 1 whatever nonzero value they hold: SetInput(5) gives "INP 1", and a fast
  // step's Trig of 3 gives a final 1.
  const Case cases[] = {
      {"input on", [](CVek& v) { v.SetInput(5); }, {"INP 1"}},
      {"input off", [](CVek& v) { v.SetInput(0); }, {"INP 0"}},
      {"short off", [](CVek& v) { v.SetShort(0); }, {"INP:SHOR 0"}},
      {"function mode", [](CVek& v) { v.SetFunctionMode(u"CR"); }, {"FUNC:MODE CR"}},
      {"program", [](CVek& v) { v.SelectProgram(3); }, {"PROG:NAME 3"}},
      {"delete steps", [](CVek& v) { v.DeleteAllNsp(); }, {"PROG:NSP:DEL:ALL"}},
      {"insert step",
       [](CVek& v) {
         // The three time fields go out as one number of seconds: 1 h + 2 min + 3.25 s = 3600 +
         // 120 + 3.25 = 3723.2500. The Ramp of 7 appears nowhere as 7.
         STEPDATA step;
         step.Value = 1.5f;
         step.Hours = 1;
         step.Minutes = 2;
         step.Seconds = 3.25f;
         step.Ramp = 7;
         step.Trig = 0;
         step.Pause = 1;
         v.InsertNspStep(1, step);
       },
       {"PROG:NSP:INS 1,1.5000,3723.2500,1,1,0,1"}},
      {"fast step", [](CVek& v) { STEPDATA s; s.Value = 2; s.Trig = 3; v.EditFspStep(4, s); },
       {"PROG:FSP:EDIT 4,2.0000,1"}},
      {"run and stop", [](CVek& v) { v.RunProgram(); v.StopProgram(); }, {"PROG:STAT RUN", "PROG:STAT STOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one link and load; without this, Sent() would still hold the lines of the
    // cases before.
    load_.ClearTranscript();
    ASSERT_NO_THROW(c.call(link_));
    EXPECT_EQ(Sent(), c.sent);
  }
}

TEST_F(ScpiLinkCommands, FastWaveSendsTheTriggeredStepsAfterIt) {
  STEPDATA steps[8];
  for (int i = 0; i < 8; ++i) steps[i].Value = static_cast<float>(i) + 0.5f;
  // The wave line has no place for triggers, so each triggered step is sent again by itself at
  // start address plus index: 10 + 1 = 11 and 10 + 7 = 17. Index 7 covers the last step.
  steps[1].Trig = 1;
  steps[7].Trig = 1;
  ASSERT_NO_THROW(link_.EditFspWave(10, steps));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "PROG:FSP:EDIT:WAVE 10,0.5000,1.5000,2.5000,3.5000,4.5000,5.5000,6.5000,7.5000",
                        "PROG:FSP:EDIT 11,1.5000,1", "PROG:FSP:EDIT 17,7.5000,1"}));
}

TEST_F(ScpiLinkCommands, ProgramHeaderForNormalAndFastPrograms) {
  vek::cobbet::PROGRAMHEADER header;
  header.Mode = u"NCC";
  header.VoltageRange = 0;
  header.CurrentRange = 1;
  header.LastInput = 2;
  header.LastValue = 1.25f;
  header.Loop = 3;
  header.ChainTo = 4;
  // The quote inside the memo is doubled, and the text is cut after "j", which leaves twelve
  // characters between the outer quotes with both inner quotes counted.
  header.Memo = u"a\"bcdefghijklmn";
  ASSERT_NO_THROW(link_.SendProgramHeader(false, header));
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PROG:MEMO \"a\"\"bcdefghij\"", "PROG:MODE NCC", "PROG:VRAN LOW",
                                              "PROG:CRAN MED", "PROG:LINP 1", "PROG:LVAL 1.2500",
                                              "PROG:LOOP 3", "PROG:CHA 4"}));
  ASSERT_NO_THROW(link_.SelectProgram(11));
  load_.ClearTranscript();
  header.Mode = u"FCC";
  header.VoltageRange = 2;
  header.TimeSlice = 0.001f;
  header.EndAddress = 100;
  ASSERT_NO_THROW(link_.SendProgramHeader(true, header));
  const auto sent = Sent();
  // Must stop the test on a mismatch, since the indexes below reach 8. The two lines only a fast
  // program gets come last, after seven shared ones.
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[2], "PROG:VRAN HIGH");
  EXPECT_EQ(sent[7], "PROG:FSP:TIME 0.0010");
  EXPECT_EQ(sent[8], "PROG:FSP:STEP:END 100");

  // A voltage range code 1 or a mode outside the set is refused before anything goes out.
  load_.ClearTranscript();
  header.VoltageRange = 1;
  EXPECT_THROW(link_.SendProgramHeader(false, header), CComError);
  // Back to a code accepted above, so that the mode alone causes the next refusal.
  header.VoltageRange = 0;
  // Begins with a valid mode, so a check of the prefix would let it through, and the semicolon
  // would make "*RST" a command of its own.
  header.Mode = u"NCC;*RST";
  EXPECT_THROW(link_.SendProgramHeader(false, header), CComError);
  EXPECT_TRUE(load_.Transcript().empty());
}

TEST_F(ScpiLinkCommands, LimitsAreScaledBackByTheRanges) {
  vek::cobbet::INSTRUMENTLIMITS high;
  ASSERT_NO_THROW(link_.QueryLimits(high));
  // The ranges are changed by raw writes, behind QueryLimits, which must still return the same
  // limits as before.
  link_.Write(u"CURR:RANG LOW\n");
  link_.Write(u"VOLT:RANG LOW\n");
  vek::cobbet::INSTRUMENTLIMITS low;
  ASSERT_NO_THROW(link_.QueryLimits(low));
  // With a maximum of zero the relative tolerance below would be zero too, and two empty results
  // would pass as equal.
  EXPECT_GT(high.CurrMax, 0.0);
  EXPECT_NEAR(low.CurrMax, high.CurrMax, 1e-6 * high.CurrMax);
  EXPECT_NEAR(low.VoltMax, high.VoltMax, 1e-6 * high.VoltMax);
  // The instrument itself answers a hundredth in the LOW range.
  double lowReply = 0;
  ASSERT_TRUE(vek::text::ParseWholeFloat(load_.Execute("CURR? MAX"), lowReply));
  EXPECT_NEAR(lowReply * 100.0, high.CurrMax, 1e-3);
}

// All ten replies read, then the poll finds an error: the limits are kept.
TEST_F(ScpiLinkCommands, LimitsReadInFullAreKeptWhenThePollFindsErrors) {
  vek::cobbet::INSTRUMENTLIMITS clean;
  ASSERT_NO_THROW(link_.QueryLimits(clean));
  ASSERT_GT(clean.CurrMax, 0.0);
  // Queues the error only when the last limit query arrives, so every reply is still read before
  // the poll meets it.
  vek::test::OnLine(load_, "VOLT? MAX", [this] { load_.QueueError(-221, "Settings conflict"); });
  vek::cobbet::INSTRUMENTLIMITS limits;
  try {
    link_.QueryLimits(limits);
    ADD_FAILURE() << "no instrument error";
  } catch (const vek::cobbet::CScpiException& e) {
    EXPECT_EQ(e.Errors()[0].Code, -221);
  }
  const double vek::cobbet::INSTRUMENTLIMITS::*fields[] = {
      &vek::cobbet::INSTRUMENTLIMITS::CurrMin, &vek::cobbet::INSTRUMENTLIMITS::CurrMax,
      &vek::cobbet::INSTRUMENTLIMITS::PowMin,  &vek::cobbet::INSTRUMENTLIMITS::PowMax,
      &vek::cobbet::INSTRUMENTLIMITS::CondMin, &vek::cobbet::INSTRUMENTLIMITS::CondMax,
      &vek::cobbet::INSTRUMENTLIMITS::VoltMin, &vek::cobbet::INSTRUMENTLIMITS::VoltMax};
  // Exact comparison holds because the same replies, parsed the same way, give the same doubles.
  for (auto field : fields) EXPECT_EQ(limits.*field, clean.*field);
  load_.SetMonitor(nullptr);

  // A reply that fails before all were read leaves the outputs alone.
  vek::cobbet::INSTRUMENTLIMITS untouched;
  // A value no real maximum has, so any write to the output would show.
  untouched.CurrMax = -1.0;
  load_.InjectNoReply(1);
  EXPECT_THROW(link_.QueryLimits(untouched), CComError);
  EXPECT_EQ(untouched.CurrMax, -1.0);
}

TEST_F(ScpiLinkCommands, MeasurementAndProgramStateNeverThrowInstrumentErrors) {
  load_.QueueError(-113, "Undefined header");
  float current = -1, voltage = -1, power = -1;
  ASSERT_NO_THROW(link_.MeasureCurrVoltPow(current, voltage, power));
  EXPECT_GE(voltage, 0.0f);
  vek::cobbet::PROGRAMSTATE state;
  ASSERT_NO_THROW(link_.QueryProgramState(state));
  EXPECT_EQ(state.State, u"STOP");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MEAS:CURR?;VOLT?;POW?", "PROG:EXEC?"}));
  // The error is still queued, so neither call took it with a poll; Sent() could not show that, as
  // it hides polls.
  EXPECT_FALSE(load_.Errors().empty());
}

}  // namespace

namespace {

TEST(NewGuidString, UpperCaseHexInBracesAndNewEachTime) {
  const std::u16string first = vek::cobbet::NewGuidString();
  // 32 hex digits, 4 hyphens and 2 braces; the loop below relies on this length.
  ASSERT_EQ(first.size(), 38u);
  EXPECT_EQ(first.front(), u'{');
  EXPECT_EQ(first.back(), u'}');
  for (std::size_t i = 1; i < 37; ++i) {
    const char16_t c = first[i];
    // Groups of 8, 4, 4, 4 and 12 digits after the brace at index 0 put the first hyphen at 1 + 8
    // = 9 and the others five apart.
    if (i == 9 || i == 14 || i == 19 || i == 24)
      EXPECT_EQ(c, u'-') << i;
    else
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << i;
  }
  EXPECT_NE(vek::cobbet::NewGuidString(), first);
}

}  // namespace
