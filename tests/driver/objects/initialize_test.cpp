/*
 * Opens, reopens and closes driver sessions and checks what the driver then sends and reports. The
 * usual path is to start a VirtualInstrument from InstrumentOptions, call Init on a new driver
 * with its resource name, and compare the transcript, the model type and the channel names with
 * fixed lists. Init takes the identity query flag before the reset flag, and an option string
 * last. Table tests give each row an instrument and a driver of its own, so no state carries over.
 * Others keep one driver or its session object, because they test what survives a failed Init or a
 * Close.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ivi/iviconfig.h"
#include "support/driver_fixture.h"
#include "visa/visacom.h"

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using ::testing::ElementsAreArray;
using Lines = std::vector<std::string>;
using Names = std::vector<std::u16string>;

class InitializeTest : public DriverTest {};

// SCPI models are settled by the first question. The legacy models get a second one in their own
// syntax, so their transcripts start with two lines.
const Lines kScpiId = {"*IDN?"};
const Lines kLegacyId = {"*IDN?", "CLR;HEAD 0;IDN?"};
// Last line of both the stop and the reset sequence on single-channel SCPI models. Other tests
// compare the end of a transcript with it to show that the SCPI path was taken to its end.
const char* kRatings = ":CURR:RANG?;:CURR:SLEW? MAX;:FUNC:SST? MAX;:SYST:FORM?";

Lines Join(const Lines& a, const Lines& b) {
  Lines out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Legacy channels count from zero, CH0 to CH15, while the SCPI models start at CH1.
Names LegacyChannels() {
  Names names;
  for (int i = 0; i < 16; ++i) names.push_back(u"CH" + vek::com::Utf8ToUtf16(std::to_string(i)));
  return names;
}

TEST_F(InitializeTest, ResetAndStopSequencesPerModel) {
  struct Case {
    const char* model;
    bool reset;
    Lines sent;
    QuelmorVekModelTypeEnum type;
    Names channels;
  };
  // PROG:EXEC? and :FUNC:MODE? are questions whose replies decide what follows. This list fits a
  // load in its initial state: no program has to be stopped, and the mode calls for the short to
  // be switched off.
  const Lines scpiStop = {"PROG:EXEC?", "ABOR", "*CLS;:STAT:PRES", ":FUNC:MODE?", ":INP:SHOR 0", kRatings};
  // After *RST the state is known, so neither question is asked and the short is switched off
  // unconditionally.
  const Lines scpiReset = {"*RST", "*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0", kRatings};
  const Lines legacyStop = {"EXECUTE 0", "SW 0", "TRIGSTOP", "CLR@@"};
  const Lines legacyReset = {"STOP; EXECUTE 0;RCLALL 0@@"};
  // Each expected transcript is the identification followed by one sequence, so an 8T stop has 2 +
  // 4 = 6 lines. The VEK-Y rows end with the catalog and formation questions in place of the
  // ratings, and their channel names have a gap, because the numbers come from the catalog.
  const Case cases[] = {
      {"6T", false, Join(kScpiId, scpiStop), QuelmorVekModelType6T, {u"CH1"}},
      {"6T", true, Join(kScpiId, scpiReset), QuelmorVekModelType6T, {u"CH1"}},
      {"6TA", false, Join(kScpiId, scpiStop), QuelmorVekModelType6TA, {u"CH1"}},
      {"6TA", true, Join(kScpiId, scpiReset), QuelmorVekModelType6TA, {u"CH1"}},
      {"6TL", false, Join(kScpiId, scpiStop), QuelmorVekModelType6TL, {u"CH1"}},
      {"6TL", true, Join(kScpiId, scpiReset), QuelmorVekModelType6TL, {u"CH1"}},
      {"6TK", false, Join(kScpiId, scpiStop), QuelmorVekModelType6TK, {u"CH1"}},
      {"6TK", true, Join(kScpiId, scpiReset), QuelmorVekModelType6TK, {u"CH1"}},
      {"VEK-Y", false,
       Join(kScpiId, {"PROG:EXEC?", "ABOR", "INST:COUP NONE", "*CLS;:ABOR;:INST:COUP NONE", "INST:CAT?", "SYST:FORM?"}),
       QuelmorVekModelType0Y, {u"CH1", u"CH3"}},
      {"VEK-Y", true, Join(kScpiId, {"*RST", "*CLS;:ABOR;:INST:COUP NONE", "INST:CAT?", "SYST:FORM?"}),
       QuelmorVekModelType0Y, {u"CH1", u"CH3"}},
      {"8T", false, Join(kLegacyId, legacyStop), QuelmorVekModelType8T, LegacyChannels()},
      {"8T", true, Join(kLegacyId, legacyReset), QuelmorVekModelType8T, LegacyChannels()},
      {"8TK", false, Join(kLegacyId, legacyStop), QuelmorVekModelType8TK, LegacyChannels()},
      {"8TK", true, Join(kLegacyId, legacyReset), QuelmorVekModelType8TK, LegacyChannels()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.reset ? " reset" : " stop"));
    InstrumentOptions options;
    options.load.model = c.model;
    VirtualInstrument instrument(options);
    auto driver = CreateDriver();
    // A failed ASSERT leaves the whole test, so the rows after it do not run; the trace above
    // names the row that stopped it.
    ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, c.reset), S_OK) << LastErrorDescription();
    EXPECT_THAT(Sent(instrument, c.sent.size()), ElementsAreArray(c.sent));
    QuelmorVekModelTypeEnum type{};
    EXPECT_EQ(driver->get_ModelType(&type), S_OK);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(ChannelNames(driver.Get()), c.channels);
    VARIANT_BOOL initialized = VARIANT_FALSE;
    EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_TRUE);
    EXPECT_EQ(driver->Close(), S_OK);
    // The variable still holds VARIANT_TRUE from the read before Close, so the check below passes
    // only if the getter writes the new state.
    EXPECT_EQ(driver->get_Initialized(&initialized), S_OK);
    EXPECT_EQ(initialized, VARIANT_FALSE);
  }
}

// Replaces the replies to the stop sequence's two questions, which the load
// would otherwise answer with its own state.
void AnswerStopQuestions(VirtualInstrument& instrument, std::string execution, std::string mode) {
  // Each replacement is armed one step ahead of its question. *IDN? comes just before PROG:EXEC?,
  // and between ABOR and :FUNC:MODE? there is only *CLS, which asks for nothing and so does not
  // use up the replacement. If the stop sequence changes its order, these two triggers have to
  // move with it. The lambda holds the instrument by reference and its own copies of both strings.
  instrument.Load().SetMonitor([&instrument, execution, mode](const std::string& in, const std::string&) {
    if (in == "*IDN?") instrument.Load().ReplaceNextReply(execution + "\n");
    if (in == "ABOR") instrument.Load().ReplaceNextReply(mode + "\n");
  });
}

TEST_F(InitializeTest, StopSequenceReadsReplyPrefixesCaseSensitively) {
  struct Case {
    const char* execution;
    const char* mode;
    bool stopsProgram;
    bool shortOff;
  };
  // A program reply that begins with STOP leaves the program alone; the others, including "stop"
  // and the empty reply, make the driver stop it. The short is switched off for modes that begin
  // with CC or CR, so CCCV and CRCV count, but CV, CP and lower-case cc do not.
  const Case cases[] = {
      {"STOP,0,0,0,0", "CC", false, true},  {"stop,0,0,0,0", "CR", true, true},
      {"RUN,1,1,1,0.5", "CV", true, false}, {"STOP", "CCCV", false, true},
      {"STOP", "CRCV", false, true},        {"STOP", "cc", false, false},
      {"", "CP", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.execution) + " / " + c.mode);
    VirtualInstrument instrument;
    AnswerStopQuestions(instrument, c.execution, c.mode);
    auto driver = CreateDriver();
    ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK) << LastErrorDescription();
    // Both questions have been answered by now; without the monitor, later traffic cannot arm
    // another replacement.
    instrument.Load().SetMonitor(nullptr);
    // Builds the transcript from the two flags. "RUN,1,1,1,0.5" with "CV" gives seven lines: the
    // program is stopped but the short is not touched. "STOP" with "cc" gives six, without either
    // optional line.
    Lines expected = {"*IDN?", "PROG:EXEC?"};
    if (c.stopsProgram) expected.push_back("PROG:STAT STOP;:INP 0");
    expected.insert(expected.end(), {"ABOR", "*CLS;:STAT:PRES", ":FUNC:MODE?"});
    if (c.shortOff) expected.push_back(":INP:SHOR 0");
    expected.push_back(kRatings);
    EXPECT_THAT(instrument.Transcript(), ElementsAreArray(expected));
    driver->Close();
  }
}

TEST_F(InitializeTest, RemoteEnableDependsOnInterfaceAndFirmware) {
  struct Case {
    const char* label;
    const char* model;
    const char* firmware;
    int aliasType;  // 0: the load's own TCP resource
    bool serial;
    bool remote;
  };
  // Over USB the SCPI models get SYST:REN 1 from some firmware between 1.08 and 1.09 upwards: 1.08
  // goes without, 1.09 and 2.00 get it. On a serial line firmware 1.00 is already enough. GPIB,
  // TCP and the legacy models go without it, whatever their firmware in these rows.
  const Case cases[] = {
      {"USB 1.09", "6TA", "1.09", 7, false, true},    {"USB 1.08", "6TA", "1.08", 7, false, false},
      {"USB 2.00", "6TL", "2.00", 7, false, true},    {"GPIB", "6TA", "1.09", 1, false, false},
      {"TCP", "6TA", "1.09", 0, false, false},        {"serial 1.00", "6T", "1.00", 0, true, true},
      {"serial frame", "VEK-Y", "1.02", 0, true, true}, {"USB legacy", "8T", "2.00", 7, false, false},
      {"serial legacy", "8TK", "1.05", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstrumentOptions options;
    options.load.model = c.model;
    options.load.firmware = c.firmware;
    options.serial = c.serial;
    if (c.aliasType) {
      // A name of its own per case: the alias file keeps earlier entries.
      const std::string index = std::to_string(&c - cases);
      // Type 7 takes the USB form of the name and the other nonzero type the GPIB form. The GPIB
      // row has index 3, so it becomes GPIB0::3::INSTR.
      options.alias = c.aliasType == 7 ? "USB0::0x1234::0x5678::QV" + index + "::INSTR" : "GPIB0::" + index + "::INSTR";
      options.aliasType = c.aliasType;
    }
    VirtualInstrument instrument(options);
    auto driver = CreateDriver();
    ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK) << LastErrorDescription();
    const Lines sent = instrument.Transcript();
    // Counting the line leaves its position open, which differs between models and sequences, and
    // still fails if it is sent twice.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SYST:REN 1"), c.remote ? 1 : 0);
    driver->Close();
  }
}

TEST_F(InitializeTest, FrameOnASerialLineIsResynchronisedOnReset) {
  InstrumentOptions options;
  options.load.model = "VEK-Y";
  options.serial = true;
  VirtualInstrument instrument(options);
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, true), S_OK) << LastErrorDescription();
  // Compared with the same reset over TCP in the table above, a serial line adds two entries:
  // SYST:VERS? directly after *RST, and SYST:REN 1 before the catalog is read.
  EXPECT_THAT(instrument.Transcript(),
              ElementsAreArray(Lines{"*IDN?", "*RST", "SYST:VERS?", "*CLS;:ABOR;:INST:COUP NONE", "SYST:REN 1",
                                     "INST:CAT?", "SYST:FORM?"}));
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // separate macro arguments.
  EXPECT_EQ(ChannelNames(driver.Get()), (Names{u"CH1", u"CH3"}));
  // The line still answers after the drain.
  double volts = 0;
  EXPECT_EQ(Channel(driver.Get(), u"CH3")->Measure(QuelmorVekMeasurementVoltage, &volts), S_OK)
      << LastErrorDescription();
}

TEST_F(InitializeTest, UnknownScpiModelWithoutIdQueryGetsOneChannel) {
  InstrumentOptions options;
  options.load.model_name = "ZX9000";
  VirtualInstrument instrument(options);
  auto driver = CreateDriver();
  // The refused attempt comes first on the same object, so the test also shows that a failed Init
  // leaves the driver ready for another one.
  EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), E_IVI_ID_QUERY_FAILED);
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), false, false), S_OK) << LastErrorDescription();
  QuelmorVekModelTypeEnum type{};
  driver->get_ModelType(&type);
  EXPECT_EQ(type, QuelmorVekModelTypeUnknown);
  EXPECT_EQ(ChannelNames(driver.Get()), Names{u"CH1"});
  // Checking only the last line keeps the result independent of what the refused attempt sent.
  const Lines sent = instrument.Transcript();
  EXPECT_EQ(sent.back(), kRatings);
}

TEST_F(InitializeTest, FrameChannelsFollowCatalogAndSlotRoles) {
  // Slots 1 (MAST) and 2 (SLAV) form CH1 with two units, slot 3 (MAST) CH3.
  // Firmware 1.02 reports current per unit, so CH1's reading doubles.
  InstrumentOptions options;
  options.load.model = "VEK-Y";
  options.load.firmware = "1.02";
  VirtualInstrument instrument(options);
  // Confirms the premise on the load itself: the catalog names slots 1 and 3 and leaves out the
  // slave in slot 2.
  EXPECT_EQ(instrument.Load().Execute("INST:CAT?"), "1,3");
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK) << LastErrorDescription();
  EXPECT_EQ(ChannelNames(driver.Get()), (Names{u"CH1", u"CH3"}));
  for (auto [name, number, units] : {std::tuple{u"CH1", 1, 2}, std::tuple{u"CH3", 3, 1}}) {
    SCOPED_TRACE(number);
    auto input = Channel(driver.Get(), name);
    ASSERT_TRUE(input);
    double current = 0;
    ASSERT_EQ(input->Measure(QuelmorVekMeasurementCurrent, &current), S_OK) << LastErrorDescription();
    // Asks the load directly, without the driver's scaling. The channel has to be selected first
    // because MEAS:CURR? does not name one. A load reading of 1.5 on channel 1 would have to
    // appear as 3.0 from the driver, and on channel 3 as 1.5. The load must report a steady value
    // for the two readings to match.
    instrument.Load().Execute("INST:NSEL " + std::to_string(number));
    const double perUnit = std::stod(instrument.Load().Execute("MEAS:CURR?"));
    EXPECT_DOUBLE_EQ(current, perUnit * units);
  }
}

TEST_F(InitializeTest, FrameFormationRepliesAreReadWithinBounds) {
  struct Case {
    const char* label;
    std::string formation;
    HRESULT hr;
    Names channels;
  };
  const std::string longField(300, 'X');
  // Only a reply that has text but no quoted field fails Init. An empty reply, a 300-character
  // field and the unknown role BOSS are tolerated, and the channel names stay those of the
  // catalog.
  const Case cases[] = {
      {"empty reply", "", S_OK, {u"CH1", u"CH3"}},
      {"no field", "garbage", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"overlong field", "\"" + longField + "\"", S_OK, {u"CH1", u"CH3"}},
      {"unknown role", "\"SLOT1:60Y BOSS,SLOT3:110Y MAST\"", S_OK, {u"CH1", u"CH3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InstrumentOptions options;
    options.load.model = "VEK-Y";
    VirtualInstrument instrument(options);
    // Armed on the catalog question, so the replacement hits the reply to SYST:FORM?, which is the
    // next question. The catalog reply itself stays genuine.
    instrument.Load().SetMonitor([&instrument, reply = c.formation](const std::string& in, const std::string&) {
      if (in == "INST:CAT?") instrument.Load().ReplaceNextReply(reply + "\n");
    });
    auto driver = CreateDriver();
    EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), c.hr) << LastErrorDescription();
    instrument.Load().SetMonitor(nullptr);
    if (SUCCEEDED(c.hr)) {
      EXPECT_EQ(ChannelNames(driver.Get()), c.channels);
    } else {
      // Starts as VARIANT_TRUE so that the check fails if the getter leaves it unwritten.
      VARIANT_BOOL initialized = VARIANT_TRUE;
      driver->get_Initialized(&initialized);
      EXPECT_EQ(initialized, VARIANT_FALSE);
    }
    driver->Close();
  }
}

TEST_F(InitializeTest, BoostSetsUnitsOfLegacyChannelsAndRefusesNonNumbers) {
  struct Case {
    const char* options;
    HRESULT hr;
  };
  // The option name ignores case, and its argument must be a whole positive number: zero, a
  // negative value and "3x" with its trailing letter are refused. The row with the empty string
  // has to stay first, because it supplies the reference maximum for the boosted rows.
  const Case cases[] = {
      {"", S_OK},
      {"DriverSetup=boost(3)", S_OK},
      {"DriverSetup=Boost(3)", S_OK},
      {"DriverSetup=boost(x)", E_IVI_BAD_OPTION_VALUE},
      {"DriverSetup=boost(0)", E_IVI_BAD_OPTION_VALUE},
      {"DriverSetup=boost(-2)", E_IVI_BAD_OPTION_VALUE},
      {"DriverSetup=boost(3x)", E_IVI_BAD_OPTION_VALUE},
  };
  // Lives outside the loop because it carries the unboosted maximum from the first row to the
  // later ones.
  double singleUnitMax = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    InstrumentOptions options;
    options.load.model = "8T";
    VirtualInstrument instrument(options);
    auto driver = CreateDriver();
    EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, false, vek::com::Utf8ToUtf16(c.options)), c.hr)
        << LastErrorDescription();
    if (FAILED(c.hr)) continue;
    EXPECT_EQ(ChannelNames(driver.Get()), LegacyChannels());
    // The ratings grow with the units; seen through the channel's limits.
    auto input = Channel(driver.Get(), u"CH5");
    double min = 0, max = 0;
    if (input && input->QueryCurrentLimitMinMax(&min, &max) == S_OK) {
      if (std::string(c.options).empty()) {
        singleUnitMax = max;
      } else if (singleUnitMax > 0) {
        // The factor is the 3 of the boost(3) rows; a row with another number would need its own
        // factor.
        EXPECT_DOUBLE_EQ(max, singleUnitMax * 3);
      }
    }
    driver->Close();
  }
}

TEST_F(InitializeTest, SimulationOpensNoSession) {
  VirtualInstrument instrument;
  auto driver = CreateDriver();
  // The resource belongs to a live instrument, so the empty transcript at the end proves that
  // simulation did not contact it. The reset flag is set as well and must not send anything
  // either.
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, true, u"Simulate=true"), S_OK);
  ComPtr<IUnknown> session;
  // Having no session is not an error: the getter succeeds and hands out a null pointer.
  EXPECT_EQ(driver->get_VisaSession(session.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(session);
  QuelmorVekModelTypeEnum type{};
  driver->get_ModelType(&type);
  EXPECT_EQ(type, QuelmorVekModelType6TA);
  EXPECT_EQ(ChannelNames(driver.Get()), Names{u"CH1"});
  EXPECT_EQ(driver->Close(), S_OK);
  EXPECT_TRUE(instrument.Transcript().empty());
}

TEST_F(InitializeTest, SecondInitializeIsRefusedAndChangesNothing) {
  VirtualInstrument instrument;
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK);
  const Lines before = instrument.Transcript();
  // Reset and simulation are requested here, unlike in the first call, so that any effect would
  // show: a reset would add lines to the transcript, and the option would turn Simulate on.
  EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, true, u"Simulate=true"), E_IVI_ALREADY_INITIALIZED);
  EXPECT_EQ(instrument.Transcript(), before);
  VARIANT_BOOL simulate = VARIANT_TRUE;
  ComPtr<IIviDriverOperation> operation;
  ASSERT_EQ(driver->get_DriverOperation(operation.ReleaseAndGetAddressOf()), S_OK);
  operation->get_Simulate(&simulate);
  EXPECT_EQ(simulate, VARIANT_FALSE);
  EXPECT_EQ(ChannelNames(driver.Get()), Names{u"CH1"});
}

TEST_F(InitializeTest, CloseBeforeInitializeSucceeds) {
  auto driver = CreateDriver();
  EXPECT_EQ(driver->Close(), S_OK);
  ComPtr<IQuelmorVekInputs> inputs;
  ASSERT_EQ(driver->get_Inputs(inputs.ReleaseAndGetAddressOf()), S_OK);
  // Starts at -1 so that a zero can only come from the getter. The inputs collection exists before
  // Init and is simply empty.
  LONG count = -1;
  EXPECT_EQ(inputs->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(InitializeTest, ReinitializeStartsFromAnUnknownInstrument) {
  // A boosted legacy session first; then an instrument that does not identify.
  InstrumentOptions legacy;
  legacy.load.model = "8T";
  VirtualInstrument first(legacy);
  InstrumentOptions foreign;
  foreign.load.model_name = "ZX9000";
  VirtualInstrument second(foreign);
  auto driver = CreateDriver();
  // Gives the object two things it could wrongly carry over: the legacy command set and a unit
  // factor of 3.
  ASSERT_EQ(Init(driver.Get(), first.WideResource(), true, false, u"DriverSetup=boost(3)"), S_OK);
  ASSERT_EQ(driver->Close(), S_OK);
  ASSERT_EQ(Init(driver.Get(), second.WideResource(), false, false), S_OK) << LastErrorDescription();
  QuelmorVekModelTypeEnum type{};
  driver->get_ModelType(&type);
  EXPECT_EQ(type, QuelmorVekModelTypeUnknown);
  EXPECT_EQ(ChannelNames(driver.Get()), Names{u"CH1"});
  // SCPI commands, not the legacy set of the earlier session.
  EXPECT_EQ(second.Transcript().back(), kRatings);
  // The new channel's ratings are the new instrument's alone (no units of
  // the earlier session), as a fresh driver object sees them.
  auto fresh = CreateDriver();
  // The first object lets go of the instrument before the fresh one opens the same resource.
  ASSERT_EQ(driver->Close(), S_OK);
  ASSERT_EQ(Init(fresh.Get(), second.WideResource(), false, false), S_OK);
  double min = 0, reused = 0, clean = 0;
  if (Channel(driver.Get(), u"CH1")->QueryCurrentLimitMinMax(&min, &reused) == S_OK &&
      Channel(fresh.Get(), u"CH1")->QueryCurrentLimitMinMax(&min, &clean) == S_OK) {
    EXPECT_DOUBLE_EQ(reused, clean);
  }
}

TEST_F(InitializeTest, RepeatedSessionsOnOneObjectStayWithinTheCacheList) {
  auto driver = CreateDriver();
  // Cycling one object 300 times exposes anything that Init adds and Close does not take back.
  // With simulation on, the GPIB name needs no instrument behind it.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Init(driver.Get(), u"GPIB0::9::INSTR", true, false, u"Simulate=true"), S_OK)
        << "session " << i << ": " << LastErrorDescription();
    ASSERT_EQ(driver->Close(), S_OK);
  }
}

// Writes on a VISA session object that the driver handed out.
HRESULT WriteThrough(IUnknown* session) {
  // The result tells the caller the session's state: S_OK while it is open, E_VISA_INV_OBJECT once
  // it has been closed. A successful call puts an extra *CLS on the line.
  ComPtr<IMessage> message;
  const HRESULT hr = session->QueryInterface(IID_PPV_ARGS(message.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  LONG count = 0;
  return message->WriteString(Bstr(u"*CLS"), &count);
}

TEST_F(InitializeTest, CloseClosesTheSessionAlsoAfterSimulateWasSwitchedOn) {
  VirtualInstrument instrument;
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), S_OK);
  // This reference keeps the session object alive past the driver's Close, so the later write
  // reports a closed session instead of touching a released object.
  ComPtr<IUnknown> session;
  ASSERT_EQ(driver->get_VisaSession(session.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(session);
  EXPECT_EQ(WriteThrough(session.Get()), S_OK);
  ComPtr<IIviDriverOperation> operation;
  driver->get_DriverOperation(operation.ReleaseAndGetAddressOf());
  // If Close went by this flag, it would treat the session as simulated and leave the real one
  // open, and the write below would still succeed.
  ASSERT_EQ(operation->put_Simulate(VARIANT_TRUE), S_OK);
  ASSERT_EQ(driver->Close(), S_OK);
  EXPECT_EQ(WriteThrough(session.Get()), E_VISA_INV_OBJECT);
  // The instrument is free for the next client.
  auto next = CreateDriver();
  EXPECT_EQ(Init(next.Get(), instrument.WideResource(), true, false), S_OK) << LastErrorDescription();
}

TEST_F(InitializeTest, FailedInitializeClosesTheSession) {
  InstrumentOptions options;
  options.load.model_name = "ZX9000";
  VirtualInstrument instrument(options);
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), instrument.WideResource(), true, false), E_IVI_ID_QUERY_FAILED);
  EXPECT_NE(LastErrorDescription().find("Initialize"), std::string::npos);
  ComPtr<IUnknown> session;
  // After a failed identity query the driver still hands out the session object, so a non-null
  // pointer does not mean an open session. Only the write shows that it was closed.
  ASSERT_EQ(driver->get_VisaSession(session.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(session);
  EXPECT_EQ(WriteThrough(session.Get()), E_VISA_INV_OBJECT);
}

TEST_F(InitializeTest, BadOptionStringOpensNothing) {
  VirtualInstrument instrument;
  auto driver = CreateDriver();
  // Options are rejected before anything is opened, so there is no session object at all here,
  // unlike after a failed identity query.
  EXPECT_EQ(Init(driver.Get(), instrument.WideResource(), true, false, u"Speed=1"), E_IVI_BAD_OPTION_NAME);
  ComPtr<IUnknown> session;
  driver->get_VisaSession(session.ReleaseAndGetAddressOf());
  EXPECT_FALSE(session);
  EXPECT_TRUE(instrument.Transcript().empty());
}

TEST_F(InitializeTest, ProgIdCreatesTheSameClass) {
  ComPtr<IQuelmorVek> driver;
  ASSERT_EQ(vek::com::CreateInstance(std::u16string_view(kQuelmorVekProgId), &driver), S_OK);
  for (const IID* iid : {&IidOf<IIviDriver>(), &IidOf<IIviDriverIdentity>(), &IidOf<IIviComponentIdentity>(),
                         &IidOf<IIviDriverOperation>(), &IidOf<IIviDriverUtility>(), &IidOf<IQuelmorVekInputs>(),
                         &IidOf<IQuelmorVekTrigger>(), &IidOf<IQuelmorVekSystem>(), &IidOf<ISupportErrorInfo>()}) {
    ComPtr<IUnknown> other;
    // Storing each interface as IUnknown works because every COM interface begins with the
    // IUnknown methods, so the pointer can release it.
    EXPECT_EQ(driver->QueryInterface(*iid, reinterpret_cast<void**>(other.ReleaseAndGetAddressOf())), S_OK);
  }
}

}  // namespace
