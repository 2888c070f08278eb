/*
 * Exercises the memory, pulse and trigger objects that hang off an open driver, mainly by
 * comparing the lines that reach the virtual instrument. Open starts a model and leaves the driver
 * and the instrument in the fixture; the helpers then fetch a child object from a channel or from
 * the driver, so Open has to come first. The expected lists hold no identification or stop lines,
 * since the transcript covers only what follows the opening. Much of the file concerns lines that
 * must be absent: values answered from the cache, refused arguments and triggers that are not
 * armed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver_fixture.h"
#include "visa/visacom.h"

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

class ChildObjectTest : public DriverTest {
 protected:
  void Open(const char* model, std::u16string_view options = u"") { OpenOnLoad(Model(model), options); }
  // The channel has to exist on the opened model, because the result of the lookup is used at
  // once: CH1 or CH3 on VEK-Y, CH2 on the legacy models.
  ComPtr<IQuelmorVekMemory> Memory(const char16_t* channel) {
    ComPtr<IQuelmorVekMemory> memory;
    EXPECT_EQ(Channel(driver_.Get(), channel)->get_Memory(memory.ReleaseAndGetAddressOf()), S_OK);
    return memory;
  }
  ComPtr<IQuelmorVekPulse> Pulse() {
    ComPtr<IQuelmorVekPulse> pulse;
    EXPECT_EQ(Channel(driver_.Get(), u"CH1")->get_Pulse(pulse.ReleaseAndGetAddressOf()), S_OK);
    return pulse;
  }
  ComPtr<IQuelmorVekTrigger> Trigger() {
    ComPtr<IQuelmorVekTrigger> trigger;
    EXPECT_EQ(driver_->get_Trigger(trigger.ReleaseAndGetAddressOf()), S_OK);
    return trigger;
  }
  // A failing ASSERT in here ends only this helper, not the test that called it.
  void SetRangeCheck(bool on) {
    ComPtr<IIviDriverOperation> operation;
    driver_->get_DriverOperation(operation.ReleaseAndGetAddressOf());
    ASSERT_EQ(operation->put_RangeCheck(on ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
  }
};

// Lets a table row name the method to call as plain data; RunMemory turns it back into a call.
enum class MemoryOp { kRecall, kStore, kRecallABC, kStoreABC };

HRESULT RunMemory(IQuelmorVekMemory* memory, MemoryOp op, LONG number) {
  switch (op) {
    case MemoryOp::kRecall: return memory->Recall(number);
    case MemoryOp::kStore: return memory->Store(number);
    case MemoryOp::kRecallABC: return memory->RecallABC(number);
    case MemoryOp::kStoreABC: return memory->StoreABC(number);
  }
  // Reached only for a value outside the enumeration, as each enumerator returns above.
  return E_FAIL;
}

TEST_F(ChildObjectTest, MemoryNumbersAreCheckedPerModel) {
  struct Case {
    const char* model;
    const char16_t* channel;
    MemoryOp op;
    LONG number;
    bool rangeCheck;
    HRESULT hr;
    Lines sent;
  };
  // 6T and 6TA accept 0 to 99. On the legacy models recall takes 0 to 54, but store refuses 0.
  // VEK-Y accepts 3 and refuses 4 for store and 5 for recall. Where a channel must be selected,
  // that line goes out before the number is checked, so a refused call still leaves INST:NSEL or
  // PATH behind. A frame recall also ends with INST:COUP NONE, even when refused; a store does
  // not. Presets 1 to 3 become MEMA to MEMC, and on legacy models they are refused before the
  // channel is selected.
  const Case cases[] = {
      {"6T", u"CH1", MemoryOp::kRecall, 5, true, S_OK, {"*RCL 5"}},
      {"6T", u"CH1", MemoryOp::kRecall, 99, true, S_OK, {"*RCL 99"}},
      {"6T", u"CH1", MemoryOp::kRecall, 100, true, E_IVI_INVALID_VALUE, {}},
      {"6TA", u"CH1", MemoryOp::kStore, 0, true, S_OK, {"*SAV 0"}},
      {"6TA", u"CH1", MemoryOp::kStore, -1, true, E_IVI_INVALID_VALUE, {}},
      {"VEK-Y", u"CH3", MemoryOp::kRecall, 3, true, S_OK, {"INST:NSEL 3", "*RCL 3", "INST:COUP NONE"}},
      {"VEK-Y", u"CH1", MemoryOp::kRecall, 5, true, E_IVI_INVALID_VALUE, {"INST:NSEL 1", "INST:COUP NONE"}},
      {"VEK-Y", u"CH1", MemoryOp::kStore, 4, true, E_IVI_INVALID_VALUE, {"INST:NSEL 1"}},
      {"8T", u"CH2", MemoryOp::kRecall, 0, true, S_OK, {"PATH 2", "RCLALL 0"}},
      {"8T", u"CH2", MemoryOp::kRecall, 54, true, S_OK, {"PATH 2", "RCLALL 54"}},
      {"8T", u"CH2", MemoryOp::kStore, 0, true, E_IVI_INVALID_VALUE, {"PATH 2"}},
      {"8TK", u"CH2", MemoryOp::kStore, 54, true, S_OK, {"PATH 2", "STOALL 54"}},
      {"8T", u"CH2", MemoryOp::kStore, 55, true, E_IVI_INVALID_VALUE, {"PATH 2"}},
      {"6T", u"CH1", MemoryOp::kRecallABC, 1, true, S_OK, {"PRES:REC MEMA"}},
      {"6T", u"CH1", MemoryOp::kRecallABC, 2, true, S_OK, {"PRES:REC MEMB"}},
      {"VEK-Y", u"CH3", MemoryOp::kStoreABC, 3, true, S_OK, {"INST:NSEL 3", "PRES:STOR MEMC"}},
      // The preset number becomes a letter: checked even without RANGECHECK.
      {"6T", u"CH1", MemoryOp::kRecallABC, 4, true, E_IVI_INVALID_VALUE, {}},
      {"6T", u"CH1", MemoryOp::kRecallABC, 4, false, E_IVI_INVALID_VALUE, {}},
      {"6T", u"CH1", MemoryOp::kStoreABC, -54, false, E_IVI_INVALID_VALUE, {}},
      {"6T", u"CH1", MemoryOp::kStoreABC, 0, false, E_IVI_INVALID_VALUE, {}},
      {"8T", u"CH2", MemoryOp::kRecallABC, 1, true, E_IVI_METHOD_NOT_SUPPORTED, {}},
      {"8TK", u"CH2", MemoryOp::kStoreABC, 9, false, E_IVI_METHOD_NOT_SUPPORTED, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " op " << static_cast<int>(c.op) << " number " << c.number
                                    << (c.rangeCheck ? "" : " unchecked"));
    Open(c.model);
    // Comes after Open because the setting is made on the driver that Open has just created.
    SetRangeCheck(c.rangeCheck);
    auto memory = Memory(c.channel);
    EXPECT_EQ(RunMemory(memory.Get(), c.op, c.number), c.hr) << LastErrorDescription();
    EXPECT_THAT(Sent(*instrument_, c.sent.size()), ElementsAreArray(c.sent));
  }
}

TEST_F(ChildObjectTest, RecallForgetsCachedValues) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  VARIANT_BOOL on = 0;
  ASSERT_EQ(input->QueryState(QuelmorVekInputConstantCurrent, &on), S_OK);
  ASSERT_EQ(input->QueryState(QuelmorVekInputConstantVoltage, &on), S_OK);
  ASSERT_EQ(Memory(u"CH1")->Recall(7), S_OK);
  ASSERT_EQ(input->QueryState(QuelmorVekInputConstantPower, &on), S_OK);
  // Three state queries cause only two register reads. The second is answered from the value that
  // the first one fetched, although it asks for another state, and the third has to read again
  // because the recall lies between.
  EXPECT_THAT(Sent(*instrument_, 3), ElementsAreArray(Lines{"STAT:CSUM:COND?", "*RCL 7", "STAT:CSUM:COND?"}));
}

TEST_F(ChildObjectTest, RecallMakesCachedSettingsReadFromTheInstrumentAgain) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  ASSERT_EQ(input->put_CurrentLimit(3), S_OK) << LastErrorDescription();
  double amps = 0;
  ASSERT_EQ(input->get_CurrentLimit(&amps), S_OK);  // from the cache
  ASSERT_EQ(Memory(u"CH1")->Recall(5), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->get_CurrentLimit(&amps), S_OK);
  ASSERT_EQ(input->put_CurrentLimit(amps), S_OK);  // the value just read: cached again
  // Five calls leave three lines. The first read is served by the value just written, the recall
  // drops it, and the second read fetches it with CURR?. That reply fills the cache again, so
  // writing the same value back sends nothing.
  EXPECT_THAT(Sent(*instrument_, 3), ElementsAreArray(Lines{"CURR 3.00000", "*RCL 5", "CURR?"}));
}

// The pulse command also sets the main level, so the next write of that level
// must reach the instrument even when its value is the cached one.
TEST_F(ChildObjectTest, PulseForgetsTheMainLevelItOverwrites) {
  Open("6TA");
  auto input = Channel(driver_.Get(), u"CH1");
  auto pulse = Pulse();
  ASSERT_EQ(input->put_CurrentLimit(10), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->put_Conductance(0.5), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->put_CurrentLimit(10), S_OK);  // suppressed
  // The pulse carries the same main level, 10, that is already cached. Comparing values alone
  // would therefore suppress the next write; it goes out only because the pulse has dropped the
  // cached entry.
  ASSERT_EQ(pulse->ConfigureCurrentPulse(10, 2, 1000, 50), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->put_CurrentLimit(10), S_OK);
  ASSERT_EQ(input->put_Conductance(0.5), S_OK);  // untouched by a current pulse: suppressed
  ASSERT_EQ(pulse->ConfigureConductancePulse(0.5, 0.25, 1000, 50), S_OK) << LastErrorDescription();
  ASSERT_EQ(input->put_Conductance(0.5), S_OK);
  // Eight calls give six lines. The two missing ones are the repeated current limit before any
  // pulse and the conductance after the current pulse, which affects only the current level.
  EXPECT_THAT(Sent(*instrument_, 6),
              ElementsAreArray(Lines{"CURR 10.00000", "COND 0.50000",
                                     "CURR 10.000000;:PULS:DCYC 50.000000;FREQ 1000.000000;LEV:CURR 2.000000",
                                     "CURR 10.00000",
                                     "COND 0.500000;:PULS:DCYC 50.000000;FREQ 1000.000000;LEV:COND 0.250000",
                                     "COND 0.50000"}));
}

TEST_F(ChildObjectTest, PulseSendsItsArgumentsInTheInstrumentsOrder) {
  Open("6TA");
  auto pulse = Pulse();
  // The arguments are main level, second level, frequency and duty cycle, but the line carries
  // main level, duty cycle, frequency and second level. Pulse values have six decimals, where a
  // plain level write has five.
  ASSERT_EQ(pulse->ConfigureCurrentPulse(10, 2, 1000, 50), S_OK) << LastErrorDescription();
  // A frequency of 20000 and a duty cycle of 2 are accepted here; 20001 and 1 are refused in the
  // argument test.
  ASSERT_EQ(pulse->ConfigureConductancePulse(1.5, 0.25, 20000, 2), S_OK) << LastErrorDescription();
  ASSERT_EQ(pulse->put_Enabled(VARIANT_TRUE), S_OK);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  // The read sends PULS? although the value was written just before, so this setting is not
  // answered from a cache.
  ASSERT_EQ(pulse->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
  EXPECT_THAT(instrument_->Transcript(),
              ElementsAreArray(Lines{"CURR 10.000000;:PULS:DCYC 50.000000;FREQ 1000.000000;LEV:CURR 2.000000",
                                     "COND 1.500000;:PULS:DCYC 2.000000;FREQ 20000.000000;LEV:COND 0.250000",
                                     "PULS 1", "PULS?"}));
}

TEST_F(ChildObjectTest, PulseArgumentsAreCheckedInOrder) {
  Open("6TA");
  auto pulse = Pulse();
  struct Case {
    double value1, value2, frequency, duty;
    const char* text;
  };
  // Each row has one bad argument and must be reported under that argument's name. The second
  // level fails at 11 against a main level of 10 and at -1, the frequency at 0.5 and 20001, and
  // the duty cycle at 1 and 99. Numbers in the message have six decimals, so 11 appears as
  // 11.000000.
  const Case cases[] = {
      {10, 11, 1000, 50, "11.000000 as value2 param"},
      {10, -1, 1000, 50, "-1.000000 as value2 param"},
      {10, 2, 20001, 50, "20001.000000 as Frequency param"},
      {10, 2, 0.5, 50, "0.500000 as Frequency param"},
      {10, 2, 1000, 1, "1.000000 as DutyCycle param"},
      {10, 2, 1000, 99, "99.000000 as DutyCycle param"},
      {1e9, 2, 1000, 50, "as value1 param"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pulse->ConfigureCurrentPulse(c.value1, c.value2, c.frequency, c.duty), E_IVI_INVALID_VALUE);
    const std::string description = LastErrorDescription();
    EXPECT_THAT(description, HasSubstr(c.text));
    EXPECT_THAT(description, HasSubstr("ConfigureCurrentPulse"));
  }
  // All checks come before the first write, so after seven refused calls the instrument has
  // received nothing.
  EXPECT_TRUE(Sent(*instrument_, 0).empty());
}

TEST_F(ChildObjectTest, PulseInSimulationSendsNothing) {
  auto driver = CreateDriver();
  ASSERT_EQ(Init(driver.Get(), u"GPIB0::3::INSTR", true, false, u"Simulate=true"), S_OK);
  ComPtr<IQuelmorVekPulse> pulse;
  ASSERT_EQ(Channel(driver.Get(), u"CH1")->get_Pulse(pulse.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(pulse->ConfigureCurrentPulse(10, 2, 1000, 50), S_OK);
  // Starts as VARIANT_FALSE, so the VARIANT_TRUE checked below is the simulated answer; no call
  // here has enabled the pulse.
  VARIANT_BOOL enabled = VARIANT_FALSE;
  EXPECT_EQ(pulse->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);
}

TEST_F(ChildObjectTest, SoftwareTriggerIsSentOnlyWhenArmed) {
  struct Case {
    const char* model;
    std::vector<HRESULT (IQuelmorVekTrigger::*)()> calls;
    Lines sent;
  };
  const auto fire = &IQuelmorVekTrigger::SendSoftwareTrigger;
  const auto arm = &IQuelmorVekTrigger::Initiate;
  const auto abort = &IQuelmorVekTrigger::Abort;
  // One Initiate allows one software trigger: the second fire sends nothing, and Abort takes the
  // permission away. On 8T arming is kept in the driver alone, so Initiate leaves no line and only
  // TRG or TRIGSTOP shows up.
  const Case cases[] = {
      {"6TA", {fire}, {}},
      {"6TA", {arm, fire, fire}, {"INIT:IMM", "*TRG"}},
      {"6TA", {arm, abort, fire}, {"INIT:IMM", "ABOR"}},
      {"VEK-Y", {arm, fire}, {"INIT:IMM", "*TRG"}},
      {"8T", {arm, fire, fire}, {"TRG"}},
      {"8T", {arm, abort, fire}, {"TRIGSTOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.model << " " << c.calls.size());
    Open(c.model);
    auto trigger = Trigger();
    // Each call must return S_OK, including a fire that sends nothing. The parentheses around the
    // member access are required because a call binds more tightly than ->*.
    for (auto call : c.calls) EXPECT_EQ((trigger.Get()->*call)(), S_OK) << LastErrorDescription();
    EXPECT_THAT(Sent(*instrument_, c.sent.size()), ElementsAreArray(c.sent));
  }
}

// With status querying on, every trigger operation polls, also one that had
// nothing to send.
TEST_F(ChildObjectTest, TriggerOperationsPollTheStatusEvenWhenNothingIsSent) {
  struct Case {
    const char* model;
    HRESULT (IQuelmorVekTrigger::*call)();
    Lines sent;
  };
  // The status question follows the command, if there is one, and uses the model's own form:
  // SYST:ERR? or ERR?. An unarmed trigger on 6TA thus leaves the question alone on the line.
  const Case cases[] = {
      {"6TA", &IQuelmorVekTrigger::SendSoftwareTrigger, {"SYST:ERR?"}},
      {"6TA", &IQuelmorVekTrigger::Initiate, {"INIT:IMM", "SYST:ERR?"}},
      {"8T", &IQuelmorVekTrigger::Initiate, {"ERR?"}},
      {"8T", &IQuelmorVekTrigger::Abort, {"TRIGSTOP", "ERR?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Open(c.model, u"QueryInstrStatus=true");
    // The temporary pointer returned by Trigger lives until the end of the full expression, so the
    // object is still held during the call.
    EXPECT_EQ((Trigger().Get()->*c.call)(), S_OK) << LastErrorDescription();
    EXPECT_THAT(Sent(*instrument_, c.sent.size()), ElementsAreArray(c.sent));
  }
}

TEST_F(ChildObjectTest, TriggerBeforeInitializeFailsLikeAClosedSession) {
  auto driver = CreateDriver();
  ComPtr<IQuelmorVekTrigger> trigger;
  ASSERT_EQ(driver->get_Trigger(trigger.ReleaseAndGetAddressOf()), S_OK);
  // The failed Initiate must not leave the trigger armed. If it did, the next call would try to
  // send and fail on the missing session instead of returning S_OK.
  EXPECT_EQ(trigger->Initiate(), E_VISA_INV_OBJECT);
  EXPECT_EQ(trigger->SendSoftwareTrigger(), S_OK);  // not armed: nothing to send
  ComPtr<IQuelmorVekSystem> system;
  EXPECT_EQ(driver->get_System(system.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(system);
}

}  // namespace
