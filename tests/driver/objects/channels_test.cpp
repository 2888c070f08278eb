/*
 * Drives a channel of the driver against a virtual instrument: lookup by name, state questions,
 * measurements, protection reset, and the answers of objects kept after their session or root is
 * gone. Typically a test opens a driver on a chosen model, takes an input, plants a reply, makes a
 * call and compares both the result and the command lines the instrument received. The transcript
 * and the driver's cache carry over from one call to the next, so loops that reuse one driver
 * clear what the next case depends on. Simulation tests create a driver of their own and expect
 * fixed answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "support/driver_fixture.h"

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

// Local to this file and distinct from vek::test::ChannelTest, which the exchange tests derive
// from.
class ChannelTest : public DriverTest {
 protected:
  // An initialized driver on a fresh load of the model.
  void Open(const char* model, const char* firmware = "1.09", std::u16string_view options = u"") {
    // Loops call this once per model. An input taken before the call belongs to the earlier
    // session, so it has to be fetched again afterwards.
    OpenOnLoad(Model(model, firmware), options);
  }
  // Uses EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
  // After a failure the test goes on and the caller may hold a null pointer.
  ComPtr<IQuelmorVekInputs> Inputs() {
    ComPtr<IQuelmorVekInputs> inputs;
    EXPECT_EQ(driver_->get_Inputs(inputs.ReleaseAndGetAddressOf()), S_OK);
    return inputs;
  }
  // Drops the cached attribute values so that the next state question has to ask the instrument.
  // Without this a register read for one case could answer the next, and the planted reply would
  // go unused. The ASSERT leaves only this helper, not the calling test.
  void Forget() {
    ComPtr<IIviDriverOperation> operation;
    driver_->get_DriverOperation(operation.ReleaseAndGetAddressOf());
    ASSERT_EQ(operation->InvalidateAllAttributes(), S_OK);
  }
};

TEST_F(ChannelTest, ItemFindsChannelsByName) {
  Open("6T");
  auto inputs = Inputs();
  ComPtr<IQuelmorVekInput> input;
  EXPECT_EQ(inputs->get_Item(Bstr(u"CH1"), input.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(input);
  EXPECT_EQ(inputs->get_Item(Bstr(u""), input.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(input);
  // A null BSTR is a legal name here: the lookup succeeds instead of rejecting the pointer.
  EXPECT_EQ(inputs->get_Item(nullptr, input.ReleaseAndGetAddressOf()), S_OK);
  // The registered driver's channel names translate "ch1" to the stored "CH1".
  EXPECT_EQ(inputs->get_Item(Bstr(u"ch1"), input.ReleaseAndGetAddressOf()), S_OK);
  // "CH16" starts with the valid name "CH1", so a lookup that compared only a prefix would wrongly
  // accept it. The failed call must also leave no object behind, which the check on input proves
  // after each name.
  for (const char16_t* unknown : {u"CH16", u"CH2", u"Output1"}) {
    EXPECT_EQ(inputs->get_Item(Bstr(unknown), input.ReleaseAndGetAddressOf()), E_IVI_UNKNOWN_CHANNEL_NAME);
    EXPECT_FALSE(input);
    EXPECT_THAT(LastErrorDescription(), HasSubstr("Unknown channel name (" + vek::com::Utf16ToUtf8(unknown) + ")"));
  }
  // A name far longer than a real one is simply unknown; its length gets no error code of its own.
  const std::u16string longName(1000, u'C');
  EXPECT_EQ(inputs->get_Item(Bstr(longName), input.ReleaseAndGetAddressOf()), E_IVI_UNKNOWN_CHANNEL_NAME);
}

TEST_F(ChannelTest, ItemAndNameBeforeInitializeAndOutOfRange) {
  auto driver = CreateDriver();
  ComPtr<IQuelmorVekInputs> inputs;
  ASSERT_EQ(driver->get_Inputs(inputs.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IQuelmorVekInput> input;
  // The collection can be fetched before Initialize, but looking up a channel fails with
  // E_IVI_CANNOT_RECOVER rather than E_IVI_NOT_INITIALIZED. The same code comes back once the root
  // has gone.
  EXPECT_EQ(inputs->get_Item(Bstr(u"CH1"), input.ReleaseAndGetAddressOf()), E_IVI_CANNOT_RECOVER);

  Open("8T");
  inputs = Inputs();
  struct Case {
    LONG index;
    HRESULT hr;
    const char* name;
  };
  // The index counts from 1 while this model's names count from 0, so index 1 is CH0 and index 16
  // is CH15. 0, 17 and -1 fall outside 1 to 16.
  for (const Case& c : {Case{0, E_IVI_INVALID_VALUE, nullptr}, Case{1, S_OK, "CH0"}, Case{16, S_OK, "CH15"},
                        Case{17, E_IVI_INVALID_VALUE, nullptr}, Case{-1, E_IVI_INVALID_VALUE, nullptr}}) {
    SCOPED_TRACE(c.index);
    // An out parameter is overwritten, never freed: the caller keeps its own.
    vek::com::Bstr left_over(u"left over");
    BSTR name = left_over.Get();
    EXPECT_EQ(inputs->get_Name(c.index, &name), c.hr);
    if (c.name) {
      EXPECT_EQ(vek::com::BstrToUtf8(name), c.name);
    } else {
      // A failing call still writes the out parameter: it becomes null and does not keep the
      // pointer passed in.
      EXPECT_EQ(name, nullptr);
      EXPECT_THAT(LastErrorDescription(), HasSubstr(std::to_string(c.index) + " as Index param"));
    }
    // A string the driver wrote belongs to the test and is freed here, while left_over frees its
    // own. In the failing cases name is null, which SysFreeString accepts.
    if (name != left_over.Get()) ::SysFreeString(name);
  }
}

// Register values and the answers of the state questions, per command set.
struct StateCase {
  QuelmorVekInputStateEnum state;
  // Planted as decimal text in the reply, so 0x200 reaches the driver as "512".
  LONG reg;
  bool answer;
};

TEST_F(ChannelTest, StateQuestionsReadTheirRegisterBitInScpiModels) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  // Unregulated has no bit of its own: 0x10 still answers true, while 0x08, the ConstantPower bit,
  // answers false. Values such as 0x0E, 0x1FF and 0x7FF set other bits but not the one asked for,
  // so a driver that only tested for a nonzero register would fail here.
  const StateCase cases[] = {
      {QuelmorVekInputUnregulated, 0x00, true},        {QuelmorVekInputUnregulated, 0x10, true},
      {QuelmorVekInputUnregulated, 0x08, false},       {QuelmorVekInputConstantCurrent, 0x01, true},
      {QuelmorVekInputConstantCurrent, 0x0E, false},   {QuelmorVekInputConstantResistance, 0x04, true},
      {QuelmorVekInputConstantVoltage, 0x02, true},    {QuelmorVekInputConstantVoltage, 0x04, false},
      {QuelmorVekInputConstantPower, 0x08, true},      {QuelmorVekInputOverCurrent, 0x002, true},
      {QuelmorVekInputOverCurrent, 0x001, false},      {QuelmorVekInputOverVoltage, 0x001, true},
      {QuelmorVekInputUnderVoltage, 0x200, true},      {QuelmorVekInputUnderVoltage, 0x1FF, false},
      {QuelmorVekInputOverPower, 0x008, true},         {QuelmorVekInputOverTemperature, 0x010, true},
      {QuelmorVekInputReverseVoltage, 0x800, true},    {QuelmorVekInputReverseVoltage, 0x7FF, false},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " / " << c.reg);
    Forget();
    instrument_->ClearTranscript();
    instrument_->Load().ReplaceNextReply(std::to_string(c.reg) + "\n");
    // 42 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output the call never wrote
    // cannot pass for an answer.
    VARIANT_BOOL on = 42;
    ASSERT_EQ(input->QueryState(c.state, &on), S_OK) << LastErrorDescription();
    EXPECT_EQ(on, c.answer ? VARIANT_TRUE : VARIANT_FALSE);
    // Relies on the order of the enum: the regulation states up to ConstantPower are read from the
    // CSUM register, the fault states after it from the QUES register.
    const char* query = c.state <= QuelmorVekInputConstantPower ? "STAT:CSUM:COND?" : "STAT:QUES:COND?";
    EXPECT_THAT(instrument_->Transcript(), ElementsAreArray(Lines{query}));
  }
}

TEST_F(ChannelTest, StateQuestionsReadStsOnLegacyModels) {
  Open("8T");
  auto input = Channel(driver_.Get(), u"CH2");
  struct LegacyCase {
    QuelmorVekInputStateEnum state;
    LONG reg;
    bool answer;
    // False for states that STS? has no bit for. They answer false without a query, so the 0xFF in
    // their rows is never sent.
    bool asks;
  };
  const LegacyCase cases[] = {
      {QuelmorVekInputUnregulated, 0xFF, false, false},    {QuelmorVekInputConstantCurrent, 0xFF, false, false},
      {QuelmorVekInputConstantResistance, 0xFF, false, false}, {QuelmorVekInputConstantVoltage, 0x40, true, true},
      {QuelmorVekInputConstantVoltage, 0xBF, false, true}, {QuelmorVekInputConstantPower, 0x80, true, true},
      {QuelmorVekInputOverCurrent, 0x02, true, true},      {QuelmorVekInputOverCurrent, 0xFD, false, true},
      {QuelmorVekInputOverVoltage, 0x01, true, true},      {QuelmorVekInputUnderVoltage, 0xFF, false, false},
      {QuelmorVekInputOverPower, 0xFF, false, false},      {QuelmorVekInputOverTemperature, 0x04, true, true},
      {QuelmorVekInputReverseVoltage, 0x08, true, true},
  };
  bool selected = false;
  for (const LegacyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " / " << c.reg);
    Forget();
    instrument_->ClearTranscript();
    // Planted only if a query will follow. Otherwise the reply would wait for a later case's STS?
    // and give it the wrong register value.
    if (c.asks) instrument_->Load().ReplaceNextReply(std::to_string(c.reg) + "\n");
    VARIANT_BOOL on = 42;
    ASSERT_EQ(input->QueryState(c.state, &on), S_OK) << LastErrorDescription();
    EXPECT_EQ(on, c.answer ? VARIANT_TRUE : VARIANT_FALSE);
    // The channel is selected even when the state needs no query, so PATH 2 is expected in each
    // case. It comes again each time because Forget also makes the driver forget which channel it
    // selected last.
    Lines expected = {"PATH 2"};
    if (c.asks) expected.push_back("STS?");
    // PATH has no reply, so the call may return before the instrument has read the line. Tests
    // that can end on such a line pass the expected count to Sent instead of reading the
    // transcript directly.
    EXPECT_THAT(Sent(*instrument_, expected.size()), ElementsAreArray(expected));
    selected = true;
  }
  EXPECT_TRUE(selected);
}

TEST_F(ChannelTest, StateRegisterIsAskedOncePerPeriod) {
  Open("VEK-Y");
  auto input = Channel(driver_.Get(), u"CH3");
  VARIANT_BOOL on = 0;
  // This question selects the channel and reads the register, which makes two transcript lines.
  // The next one concerns another bit of the same register and can be answered from the cache.
  ASSERT_EQ(input->QueryState(QuelmorVekInputConstantCurrent, &on), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->QueryState(QuelmorVekInputConstantVoltage, &on), S_OK);
  // Once the period is over (its end is a timer thread's work, late on a busy
  // machine) the register is asked again; until then the cache answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls until a third line shows that the register was read again. If the cached value never
  // expired, the deadline would end the loop and the comparison below would find a line missing.
  do {
    ASSERT_EQ(input->QueryState(QuelmorVekInputConstantPower, &on), S_OK);
    if (instrument_->Transcript().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (instrument_->Transcript().size() < 3 && std::chrono::steady_clock::now() < deadline);
  // OverPower sits in the other register, which has not been read so far, so it causes a query at
  // once even though the first register has just been refreshed.
  ASSERT_EQ(input->QueryState(QuelmorVekInputOverPower, &on), S_OK);
  EXPECT_THAT(instrument_->Transcript(),
              ElementsAreArray(Lines{"INST:NSEL 3", "STAT:CSUM:INST:ISUM3:COND?", "STAT:CSUM:INST:ISUM3:COND?",
                                     "STAT:QUES:INST:ISUM3:COND?"}));
}

TEST_F(ChannelTest, StateQuestionRefusesUnknownStatesAndAnswersFalseInSimulation) {
  Open("6T");
  auto input = Channel(driver_.Get(), u"CH1");
  VARIANT_BOOL on = 0;
  // 11 and -1 lie on either side of the valid states. Both are refused before any exchange, as the
  // empty transcript shows.
  EXPECT_EQ(input->QueryState(static_cast<QuelmorVekInputStateEnum>(11), &on), E_IVI_INVALID_VALUE);
  EXPECT_THAT(LastErrorDescription(), HasSubstr("11 as InputState param"));
  EXPECT_EQ(input->QueryState(static_cast<QuelmorVekInputStateEnum>(-1), &on), E_IVI_INVALID_VALUE);
  EXPECT_TRUE(instrument_->Transcript().empty());

  auto simulated = CreateDriver();
  ASSERT_EQ(Init(simulated.Get(), u"GPIB0::3::INSTR", true, false, u"Simulate=true"), S_OK);
  auto channel = Channel(simulated.Get(), u"CH1");
  // Starts as true so that the false below must have been written. Unregulated is the telling
  // state: on a SCPI model a register of 0 would answer true, so simulation is not the same as
  // reading a zero register there.
  on = VARIANT_TRUE;
  EXPECT_EQ(channel->QueryState(QuelmorVekInputUnregulated, &on), S_OK);
  EXPECT_EQ(on, VARIANT_FALSE);
  ASSERT_EQ(simulated->Close(), S_OK);
  // Simulation does not excuse a closed session: the same channel object now fails like one that
  // had an instrument.
  EXPECT_EQ(channel->QueryState(QuelmorVekInputUnregulated, &on), E_IVI_NOT_INITIALIZED);
}

TEST_F(ChannelTest, MeasureSendsTheModelsQuery) {
  struct Case {
    const char* model;
    const char16_t* channel;
    QuelmorVekMeasurementTypeEnum type;
    HRESULT hr;
    Lines sent;
  };
  // On 8T the channel is selected before the measurement type is refused, so PATH 4 is sent even
  // though Time fails. 6T has a single channel and selects nothing, so its refused type leaves no
  // line at all. Each case opens its own session, which is why the selection shows up again for
  // each multi-channel model.
  const Case cases[] = {
      {"6T", u"CH1", QuelmorVekMeasurementCurrent, S_OK, {"MEAS:CURR?"}},
      {"6T", u"CH1", QuelmorVekMeasurementVoltage, S_OK, {"MEAS:VOLT?"}},
      {"6TL", u"CH1", QuelmorVekMeasurementPower, S_OK, {"MEAS:POW?"}},
      {"6TA", u"CH1", QuelmorVekMeasurementTime, S_OK, {"MEAS:ETIM?"}},
      {"VEK-Y", u"CH3", QuelmorVekMeasurementVoltage, S_OK, {"INST:NSEL 3", "MEAS:VOLT?"}},
      {"8T", u"CH4", QuelmorVekMeasurementCurrent, S_OK, {"PATH 4", "CURR?"}},
      {"8TK", u"CH0", QuelmorVekMeasurementVoltage, S_OK, {"PATH 0", "VOLT?"}},
      {"8T", u"CH4", QuelmorVekMeasurementPower, S_OK, {"PATH 4", "POW?"}},
      {"8T", u"CH4", QuelmorVekMeasurementTime, E_IVI_VALUE_NOT_SUPPORTED, {"PATH 4"}},
      {"6T", u"CH1", static_cast<QuelmorVekMeasurementTypeEnum>(4), E_IVI_VALUE_NOT_SUPPORTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.type);
    Open(c.model);
    auto input = Channel(driver_.Get(), c.channel);
    double value = -1;
    EXPECT_EQ(input->Measure(c.type, &value), c.hr) << LastErrorDescription();
    if (FAILED(c.hr)) {
      EXPECT_THAT(LastErrorDescription(), HasSubstr(std::to_string(c.type) + " as MeasurementType param"));
    }
    EXPECT_THAT(Sent(*instrument_, c.sent.size()), ElementsAreArray(c.sent));
  }
}

TEST_F(ChannelTest, FrameCurrentIsScaledByUnitsUpToFirmware12) {
  // The two revisions sit on either side of the change: a reply of 1.5 reads as 3.0 A with 1.02
  // and as 1.5 A with 1.03.
  for (auto [firmware, factor] : {std::pair{"1.02", 2.0}, std::pair{"1.03", 1.0}}) {
    SCOPED_TRACE(firmware);
    Open("VEK-Y", firmware);
    auto input = Channel(driver_.Get(), u"CH1");
    instrument_->Load().ReplaceNextReply("1.5\n");
    double current = 0;
    ASSERT_EQ(input->Measure(QuelmorVekMeasurementCurrent, &current), S_OK);
    EXPECT_DOUBLE_EQ(current, 1.5 * factor);
    // Power is scaled along with current and voltage is not. With factor 2 the reply becomes 12.5
    // V, 3 A and 37.5 W, so power still equals voltage times current.
    instrument_->Load().ReplaceNextReply("12.5;1.5;18.75\n");
    double volts = 0, amps = 0, watts = 0;
    ASSERT_EQ(input->MeasureAll(&volts, &amps, &watts), S_OK) << LastErrorDescription();
    EXPECT_DOUBLE_EQ(volts, 12.5);
    EXPECT_DOUBLE_EQ(amps, 1.5 * factor);
    EXPECT_DOUBLE_EQ(watts, 18.75 * factor);
  }
}

TEST_F(ChannelTest, MeasureAllNeedsThreeNumbersAndMapsOverflowCodes) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  struct Case {
    const char* reply;
    HRESULT hr;
    double volts, amps, watts;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // 9.9e37 and -9.9e37 are the SCPI codes for plus and minus infinity. In the failing rows all
  // three outputs stay at -1, even for "12.5;2" where the first two numbers can be read: the
  // results are handed over together or not at all.
  const Case cases[] = {
      {"12.5;2;25", S_OK, 12.5, 2, 25},
      {"9.9e37;-9.9e37;1", S_OK, inf, -inf, 1},
      {"12.5;2", E_IVI_UNEXPECTED_RESPONSE, -1, -1, -1},
      {"12.5", E_IVI_UNEXPECTED_RESPONSE, -1, -1, -1},
      {"", E_IVI_UNEXPECTED_RESPONSE, -1, -1, -1},
      {"abc;1;2", E_IVI_UNEXPECTED_RESPONSE, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    // Also drops the lines of the extra call that ends a failed case, so the transcript checked
    // below holds a single exchange.
    instrument_->ClearTranscript();
    instrument_->Load().ReplaceNextReply(std::string(c.reply) + "\n");
    double volts = -1, amps = -1, watts = -1;
    EXPECT_EQ(input->MeasureAll(&volts, &amps, &watts), c.hr);
    EXPECT_EQ(volts, c.volts);
    EXPECT_EQ(amps, c.amps);
    EXPECT_EQ(watts, c.watts);
    EXPECT_THAT(instrument_->Transcript(), ElementsAreArray(Lines{"MEAS:VOLT?;CURR?;POW?"}));
    // A failed exchange leaves the session out of step: the next call gets it back first.
    if (FAILED(c.hr)) input->MeasureAll(&volts, &amps, &watts);
  }
  // 9.91e37 is the SCPI code for "not a number". It is checked apart from the table because NaN
  // compares unequal even to itself.
  instrument_->Load().ReplaceNextReply("1;9.91e37;2\n");
  double volts = 0, amps = 0, watts = 0;
  ASSERT_EQ(input->MeasureAll(&volts, &amps, &watts), S_OK);
  EXPECT_TRUE(std::isnan(amps));
}

TEST_F(ChannelTest, MeasureAllOnLegacyModelsMeasuresEachQuantity) {
  Open("8T");
  auto input = Channel(driver_.Get(), u"CH7");
  double volts = 0, amps = 0, watts = 0;
  ASSERT_EQ(input->MeasureAll(&volts, &amps, &watts), S_OK) << LastErrorDescription();
  // One selection serves all three queries. The combined query of the SCPI models is not used
  // here; each quantity costs an exchange of its own.
  EXPECT_THAT(instrument_->Transcript(), ElementsAreArray(Lines{"PATH 7", "VOLT?", "CURR?", "POW?"}));
}

TEST_F(ChannelTest, SimulatedMeasurementsAreZeroWithoutExchange) {
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), u"GPIB0::3::INSTR", true, false, u"Simulate=true"), S_OK);
  auto input = Channel(driver.Get(), u"CH1");
  // All start at 1, so an output that was left unwritten would show up in the sum.
  double volts = 1, amps = 1, watts = 1, value = 1;
  EXPECT_EQ(input->MeasureAll(&volts, &amps, &watts), S_OK);
  EXPECT_EQ(input->Measure(QuelmorVekMeasurementVoltage, &value), S_OK);
  EXPECT_EQ(volts + amps + watts + value, 0.0);
}

TEST_F(ChannelTest, ProtectionResetAndChildren) {
  // The last element is the code expected from get_Pulse: 8TK has no pulse object, yet its
  // protection reset and its memory object work.
  for (auto [model, channel, sent, pulse] :
       {std::tuple{"6T", u"CH1", Lines{"INP:PROT:CLE"}, S_OK},
        std::tuple{"8TK", u"CH9", Lines{"PATH 9", "RESET"}, E_IVI_PROPERTY_NOT_SUPPORTED}}) {
    SCOPED_TRACE(model);
    Open(model);
    auto input = Channel(driver_.Get(), channel);
    EXPECT_EQ(input->ResetInputProtection(), S_OK) << LastErrorDescription();
    EXPECT_THAT(Sent(*instrument_, sent.size()), ElementsAreArray(sent));
    ComPtr<IQuelmorVekPulse> pulseObject;
    EXPECT_EQ(input->get_Pulse(pulseObject.ReleaseAndGetAddressOf()), pulse);
    EXPECT_EQ(static_cast<bool>(pulseObject), pulse == S_OK);
    ComPtr<IQuelmorVekMemory> memory;
    EXPECT_EQ(input->get_Memory(memory.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(memory);
    ComPtr<IQuelmorVekInput2> second;
    EXPECT_EQ(input->QueryInterface(IID_PPV_ARGS(second.ReleaseAndGetAddressOf())), S_OK);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(input->QueryInterface(IID_PPV_ARGS(support.ReleaseAndGetAddressOf())), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IidOf<IQuelmorVekInput2>()), S_OK);
    // The memory is a separate object reached through get_Memory, so the input does not claim
    // error information for its interface.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IidOf<IQuelmorVekMemory>()), S_FALSE);
  }
}

TEST_F(ChannelTest, ChildrenOutlivingTheRootFailCleanly) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  ComPtr<IQuelmorVekMemory> memory;
  ComPtr<IQuelmorVekPulse> pulse;
  ComPtr<IQuelmorVekTrigger> trigger;
  ComPtr<IQuelmorVekInputs> inputs = Inputs();
  ASSERT_EQ(input->get_Memory(memory.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(input->get_Pulse(pulse.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(driver_->get_Trigger(trigger.ReleaseAndGetAddressOf()), S_OK);
  // Children must not keep the root alive. If one of them owned a reference, the session would
  // live on and the calls below would succeed.
  driver_ = nullptr;  // the last reference to the root
  double value = 0;
  VARIANT_BOOL on = 0;
  EXPECT_EQ(input->Measure(QuelmorVekMeasurementVoltage, &value), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(input->QueryState(QuelmorVekInputOverPower, &on), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(input->ResetInputProtection(), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(memory->Recall(1), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(pulse->put_Enabled(VARIANT_TRUE), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(trigger->Initiate(), E_IVI_NOT_INITIALIZED);
  ComPtr<IQuelmorVekInput> again;
  // The collection reports a lost root with the code it also uses before Initialize, unlike the
  // other objects here.
  EXPECT_EQ(inputs->get_Item(Bstr(u"CH1"), again.ReleaseAndGetAddressOf()), E_IVI_CANNOT_RECOVER);
}

// A second Initialize rebuilds the channels; the ones a client kept from the
// first session are cut loose, also once the root has gone.
TEST_F(ChannelTest, ChannelsOfAnEarlierSessionFailCleanly) {
  Open("6TA");
  auto old = Channel(driver_.Get(), u"CH1");
  ComPtr<IQuelmorVekMemory> oldMemory;
  ASSERT_EQ(old->get_Memory(oldMemory.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(driver_->Close(), S_OK);
  ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), true, false), S_OK) << LastErrorDescription();
  auto current = Channel(driver_.Get(), u"CH1");
  // old is still held, so its address cannot have been reused. Different pointers therefore prove
  // that the second Initialize built a new channel.
  ASSERT_NE(current.Get(), old.Get());
  instrument_->ClearTranscript();
  double value = 0;
  EXPECT_EQ(old->Measure(QuelmorVekMeasurementVoltage, &value), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(oldMemory->Recall(1), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(current->Measure(QuelmorVekMeasurementVoltage, &value), S_OK) << LastErrorDescription();
  // The one line belongs to current; the refused calls on the old channel and its memory sent
  // nothing.
  EXPECT_THAT(Sent(*instrument_, 1), ElementsAreArray(Lines{"MEAS:VOLT?"}));

  driver_ = nullptr;  // the last reference to the root
  // The old channel was already detached when the session closed. It must go on failing with a
  // code after the root is destroyed, and must not reach for it.
  EXPECT_EQ(old->ResetInputProtection(), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(old->put_CurrentLimit(1), E_IVI_NOT_INITIALIZED);
  ComPtr<IQuelmorVekPrograms> programs;
  EXPECT_EQ(old->get_Programs(programs.ReleaseAndGetAddressOf()), E_IVI_NOT_INITIALIZED);
  EXPECT_FALSE(programs);
  EXPECT_EQ(current->Measure(QuelmorVekMeasurementVoltage, &value), E_IVI_NOT_INITIALIZED);
}

TEST_F(ChannelTest, ChildrenOutlivingTheirChannelFailCleanly) {
  // Only the children are kept: root and channel go away under them.
  Open("6TA");
  ComPtr<IQuelmorVekPrograms> programs;
  ComPtr<IQuelmorVekMemory> memory;
  {
    // The inner scope gives up the client's reference to the channel, so that nothing but the
    // driver can keep it alive after this block.
    auto input = Channel(driver_.Get(), u"CH1");
    ASSERT_EQ(input->get_Programs(programs.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(input->get_Memory(memory.ReleaseAndGetAddressOf()), S_OK);
  }
  driver_ = nullptr;
  EXPECT_EQ(programs->Clear(), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(programs->Execute(1, QuelmorVekExecutionStateRun), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(memory->Recall(1), E_IVI_NOT_INITIALIZED);
  ComPtr<IQuelmorVekProgram> program;
  // Either outcome is accepted: the collection may refuse or may still hand out a program. If it
  // does, the program must fail when it is used.
  if (programs->get_Item(1, program.ReleaseAndGetAddressOf()) == S_OK) {
    EXPECT_EQ(program->Send(), E_IVI_NOT_INITIALIZED);
  }
}

}  // namespace
