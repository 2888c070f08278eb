/*
 * Checks the driver's inherent objects, Identity, DriverOperation and Utility, before Initialize,
 * during a session, in simulation and after the session has died. The fixture fetches the three
 * objects from a driver that is not yet initialized, and Open later initializes that same driver,
 * so a test can watch one object pass through its states. The virtual instrument supplies identity
 * and queued errors and records the commands it receives. Order matters inside the tests: answers
 * for an uninitialized driver are checked before Open, and simulation is switched on late because
 * it cannot be switched off again.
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
using ::testing::EndsWith;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;

class InherentTest : public DriverTest {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use the
  // three pointers without checking them.
  void SetUp() override {
    DriverTest::SetUp();
    driver_ = CreateDriver();
    ASSERT_TRUE(driver_);
    ASSERT_EQ(driver_->get_DriverOperation(operation_.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(driver_->get_Identity(identity_.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(driver_->get_Utility(utility_.ReleaseAndGetAddressOf()), S_OK);
  }
  // The driver has to be reused: operation_, identity_ and utility_ belong to the one made in
  // SetUp, and with a new driver they would still speak for one that was never initialized.
  void Open(const char* model = "6TA", std::u16string_view options = u"", const char* firmware = "1.09") {
    OpenOnLoad(Model(model, firmware), options, /*reuse_driver=*/true);
  }
  // Takes the getter as a member pointer so that tables of getters can be checked in a loop. A
  // failed call is recorded by EXPECT and the text is still returned for comparison.
  static std::string Text(HRESULT (IIviDriverIdentity::*getter)(BSTR*), IIviDriverIdentity* identity) {
    Bstr text;
    EXPECT_EQ((identity->*getter)(text.GetAddressOf()), S_OK);
    return text.Utf8();
  }

  ComPtr<IIviDriverOperation> operation_;
  ComPtr<IIviDriverIdentity> identity_;
  ComPtr<IIviDriverUtility> utility_;
};

using Getter = HRESULT (IIviDriverIdentity::*)(BSTR*);

TEST_F(InherentTest, IdentityStrings) {
  const std::pair<Getter, const char*> fixed[] = {
      {&IIviDriverIdentity::get_Description,
       "IVI-COM custom specific instrument driver for Quelmor VEK6T/VEK-Y Electronic Load"},
      {&IIviDriverIdentity::get_Revision, "2.0.0"},
      {&IIviDriverIdentity::get_Vendor, "QUELMOR"},
      {&IIviDriverIdentity::get_Identifier, "QuelmorVek"},
      {&IIviDriverIdentity::get_SupportedInstrumentModels,
       "VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK126TL,VEK256TL,VEK118T,VEK228T,VEK448T,VEK748T,"
       "VEK118TK,VEK228TK,VEK448TK,VEK748TK,VEK-20Q,VEK-40Q"},
      {&IIviDriverIdentity::get_GroupCapabilities, ""},
  };
  // Runs before Open, so these strings are shown to come from the driver itself and not from an
  // instrument.
  for (auto [getter, text] : fixed) EXPECT_EQ(Text(getter, identity_.Get()), text);
  LONG major = -1, minor = -1;
  EXPECT_EQ(identity_->get_SpecificationMajorVersion(&major), S_OK);
  EXPECT_EQ(identity_->get_SpecificationMinorVersion(&minor), S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  // This interface is queried from the root rather than from the Identity object, and it has to
  // give the same vendor.
  ComPtr<IIviComponentIdentity> component;
  ASSERT_EQ(driver_->QueryInterface(IID_PPV_ARGS(component.ReleaseAndGetAddressOf())), S_OK);
  Bstr vendor;
  EXPECT_EQ(component->get_Vendor(vendor.GetAddressOf()), S_OK);
  EXPECT_EQ(vendor.Utf8(), "QUELMOR");

  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity_.Get()), "");
  // Without a session the instrument getters succeed with a placeholder instead of failing with
  // E_IVI_NOT_INITIALIZED.
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity_.Get()), "0.00");
  Open("6TA", u"", "1.09");
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentManufacturer, identity_.Get()), "QUELMOR");
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentModel, identity_.Get()), "VEK506TA");
  EXPECT_EQ(Text(&IIviDriverIdentity::get_InstrumentFirmwareRevision, identity_.Get()), "1.09");
  // Simulation is switched on in the middle of a session. The values just read from the instrument
  // must no longer be shown, although the session had already supplied them.
  ASSERT_EQ(operation_->put_Simulate(VARIANT_TRUE), S_OK);
  for (Getter getter : {&IIviDriverIdentity::get_InstrumentManufacturer, &IIviDriverIdentity::get_InstrumentModel,
                        &IIviDriverIdentity::get_InstrumentFirmwareRevision})
    EXPECT_EQ(Text(getter, identity_.Get()), "Not available while simulating");
}

TEST_F(InherentTest, OptionPropertiesAndTheirCodes) {
  Bstr text;
  EXPECT_EQ(operation_->get_LogicalName(text.GetAddressOf()), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(operation_->get_IoResourceDescriptor(text.GetAddressOf()), E_IVI_NOT_INITIALIZED);
  // Unlike the two getters above, DriverSetup answers before Initialize. Since no setup was given,
  // the string is null.
  EXPECT_EQ(operation_->get_DriverSetup(text.GetAddressOf()), S_OK);
  EXPECT_EQ(text.Get(), nullptr);
  EXPECT_EQ(operation_->InvalidateAllAttributes(), E_IVI_NOT_INITIALIZED);
  // Before Initialize the value is stored, then forgetting the cache fails.
  EXPECT_EQ(operation_->put_Cache(VARIANT_FALSE), E_IVI_NOT_INITIALIZED);
  // Accepted here because there is no session yet; after Initialize the same call is refused.
  EXPECT_EQ(operation_->put_Simulate(VARIANT_FALSE), S_OK);

  Open("6TA", u"RecordCoercions=true,InterchangeCheck=false,DriverSetup=Boost(2)");
  EXPECT_EQ(operation_->get_LogicalName(text.GetAddressOf()), S_OK);
  EXPECT_EQ(text.Get(), nullptr);
  EXPECT_EQ(operation_->get_IoResourceDescriptor(text.GetAddressOf()), S_OK);
  EXPECT_EQ(text.Utf8(), instrument_->Resource());
  EXPECT_EQ(operation_->get_DriverSetup(text.GetAddressOf()), S_OK);
  EXPECT_EQ(text.Utf8(), "Boost(2)");

  VARIANT_BOOL value = VARIANT_TRUE;
  // The option string asked for RecordCoercions=true. Initialize accepts that, but the property
  // still reads false because the feature is not supported.
  EXPECT_EQ(operation_->get_RecordCoercions(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  EXPECT_EQ(operation_->get_InterchangeCheck(&value), S_OK);
  EXPECT_EQ(value, VARIANT_FALSE);
  // Only the value these properties already have can be set: false succeeds and true is refused
  // with a message that names the value.
  for (auto put : {&IIviDriverOperation::put_RecordCoercions, &IIviDriverOperation::put_InterchangeCheck}) {
    EXPECT_EQ((operation_.Get()->*put)(VARIANT_FALSE), S_OK);
    EXPECT_EQ((operation_.Get()->*put)(VARIANT_TRUE), E_IVI_VALUE_NOT_SUPPORTED);
    EXPECT_THAT(LastErrorDescription(), EndsWith("Value (True) is not supported"));
  }
  struct Flag {
    HRESULT (IIviDriverOperation::*get)(VARIANT_BOOL*);
    HRESULT (IIviDriverOperation::*put)(VARIANT_BOOL);
  };
  for (const Flag& f : {Flag{&IIviDriverOperation::get_RangeCheck, &IIviDriverOperation::put_RangeCheck},
                        Flag{&IIviDriverOperation::get_QueryInstrumentStatus,
                             &IIviDriverOperation::put_QueryInstrumentStatus},
                        Flag{&IIviDriverOperation::get_Cache, &IIviDriverOperation::put_Cache}}) {
    // 1 is nonzero but not VARIANT_TRUE, which is -1. It has to read back as -1, so clients that
    // compare with VARIANT_TRUE get the right answer. The sequence ends on true, which leaves each
    // flag switched on.
    for (VARIANT_BOOL v : {VARIANT_FALSE, static_cast<VARIANT_BOOL>(1), VARIANT_TRUE}) {
      EXPECT_EQ((operation_.Get()->*f.put)(v), S_OK);
      EXPECT_EQ((operation_.Get()->*f.get)(&value), S_OK);
      EXPECT_EQ(value, v ? VARIANT_TRUE : VARIANT_FALSE);
    }
  }
  // After Initialize simulation goes one way only. Setting false is refused even while it is
  // already off, true is accepted, and from then on it stays on.
  EXPECT_EQ(operation_->put_Simulate(VARIANT_FALSE), E_IVI_CANNOT_CHANGE_SIMULATION_STATE);
  EXPECT_EQ(operation_->put_Simulate(VARIANT_TRUE), S_OK);
  EXPECT_EQ(operation_->put_Simulate(VARIANT_FALSE), E_IVI_CANNOT_CHANGE_SIMULATION_STATE);
  EXPECT_EQ(operation_->get_Simulate(&value), S_OK);
  EXPECT_EQ(value, VARIANT_TRUE);

  // An address that must never be read or freed. It is unchanged after both calls, so an
  // unsupported method does not touch its out parameter.
  BSTR untouched = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(operation_->GetNextInterchangeWarning(&untouched), E_IVI_METHOD_NOT_SUPPORTED);
  EXPECT_EQ(operation_->GetNextCoercionRecord(&untouched), E_IVI_METHOD_NOT_SUPPORTED);
  EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
  EXPECT_EQ(operation_->ClearInterchangeWarnings(), E_IVI_METHOD_NOT_SUPPORTED);
  EXPECT_EQ(operation_->ResetInterchangeCheck(), E_IVI_METHOD_NOT_SUPPORTED);
  EXPECT_THAT(LastErrorDescription(), HasSubstr("ResetInterchangeCheck"));

  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(driver_->QueryInterface(IID_PPV_ARGS(support.ReleaseAndGetAddressOf())), S_OK);
  // The root vouches for its own interface and for those of the inherent objects, but not for the
  // input, which is a separate object.
  for (const IID* iid : {&IidOf<IIviDriver>(), &IidOf<IIviDriverUtility>(), &IidOf<IIviDriverIdentity>(),
                         &IidOf<IIviDriverOperation>(), &IidOf<IQuelmorVek>()})
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IidOf<IQuelmorVekInput>()), S_FALSE);
}

TEST_F(InherentTest, UtilityCodesAroundInitialize) {
  LONG result = -1;
  // A marker that is not a real string. Once the session is open, SelfTest must overwrite it with
  // null and must not try to free it.
  BSTR message = reinterpret_cast<BSTR>(0x1);
  EXPECT_EQ(utility_->SelfTest(&result, &message), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(utility_->ErrorQuery(&result, &message), E_IVI_NOT_INITIALIZED);
  EXPECT_EQ(result, -1);
  for (auto call : {&IIviDriverUtility::Reset, &IIviDriverUtility::ResetWithDefaults, &IIviDriverUtility::Disable,
                    &IIviDriverUtility::LockObject, &IIviDriverUtility::UnlockObject})
    EXPECT_EQ((utility_.Get()->*call)(), E_IVI_NOT_INITIALIZED);

  Open();
  // Self-test is not supported, yet both outputs are written: result goes from -1 to 0 and the
  // marker becomes null. Before Initialize the same call left result alone.
  EXPECT_EQ(utility_->SelfTest(&result, &message), E_IVI_NSUP_SELF_TEST);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, nullptr);
  // The session is checked before support for the method: the same two calls gave
  // E_IVI_NOT_INITIALIZED before Open.
  EXPECT_EQ(utility_->LockObject(), E_IVI_METHOD_NOT_SUPPORTED);
  EXPECT_EQ(utility_->UnlockObject(), E_IVI_METHOD_NOT_SUPPORTED);
}

TEST_F(InherentTest, ErrorQueryHandsOutInstrumentErrorsOldestFirst) {
  Open();
  instrument_->Load().QueueError(-222, "Data out of range");
  instrument_->Load().QueueError(-113, "Undefined header");
  struct Expected {
    LONG code;
    const char* text;
  };
  // Each call hands out one error, in the order they were queued. The third finds none left and
  // still succeeds, with code 0 and a null message.
  for (const Expected& e : {Expected{-222, "Data out of range"}, Expected{-113, "Undefined header"}, Expected{0, nullptr}}) {
    LONG code = 99;
    Bstr message;
    ASSERT_EQ(utility_->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
    EXPECT_EQ(code, e.code);
    if (e.text) {
      EXPECT_THAT(message.Utf8(), HasSubstr(e.text));
    } else {
      EXPECT_EQ(message.Get(), nullptr);
    }
  }
}

TEST_F(InherentTest, ResetAndDisablePerModel) {
  struct Case {
    const char* model;
    HRESULT (IIviDriverUtility::*call)();
    Lines sent;
  };
  // The model decides the commands. A SCPI model gets *RST and then a line of its own, with
  // INST:COUP NONE on the VEK-Y in place of the status preset and the short; 8T resets in a single
  // line. Disable on 6TA starts with a query, while 8T is simply told to stop.
  const Case cases[] = {
      {"6TA", &IIviDriverUtility::Reset, {"*RST", "*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0"}},
      {"VEK-Y", &IIviDriverUtility::Reset, {"*RST", "*CLS;:ABOR;:INST:COUP NONE"}},
      {"8T", &IIviDriverUtility::Reset, {"STOP; EXECUTE 0;RCLALL 0@@"}},
      {"6TA", &IIviDriverUtility::Disable, {"PROG:EXEC?", "PULS 0;:ABOR"}},
      {"8T", &IIviDriverUtility::Disable, {"EXECUTE 0", "SW 0", "TRIGSTOP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    // The same driver is initialized again for each model, so the previous session has to end
    // first. The result is not checked because the first round has no session to close.
    driver_->Close();
    Open(c.model);
    EXPECT_EQ((utility_.Get()->*c.call)(), S_OK) << LastErrorDescription();
    EXPECT_THAT(Sent(*instrument_, c.sent.size()), ElementsAreArray(c.sent));
  }
}

TEST_F(InherentTest, ResetOfAnUnidentifiedInstrumentSendsTheResetAloneUnlikeInitialize) {
  InstrumentOptions options;
  // A name outside the supported list. Initialize gets false for the identity query and true for
  // the reset, so the unknown model is accepted and reset.
  options.load.model_name = "ZX9000";
  instrument_ = std::make_unique<VirtualInstrument>(options);
  ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), false, true), S_OK) << LastErrorDescription();
  const Lines initialized = After(instrument_->Transcript(), "*RST");
  // Guards the begin() + 2 below, which would run past the end of a shorter list. Only two lines
  // are compared, as Initialize may send more after them.
  ASSERT_GE(initialized.size(), 2u);
  EXPECT_EQ(Lines(initialized.begin(), initialized.begin() + 2), (Lines{"*RST", "*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0"}));
  instrument_->ClearTranscript();
  ASSERT_EQ(utility_->Reset(), S_OK) << LastErrorDescription();
  // Disable's first command is a query: whatever Reset sent arrived before it.
  ASSERT_EQ(utility_->Disable(), S_OK) << LastErrorDescription();
  const Lines sent = Sent(*instrument_, 2);
  ASSERT_GE(sent.size(), 2u);
  // PROG:EXEC? follows *RST directly. Had Reset sent the *CLS line that Initialize sends, it would
  // stand between the two.
  EXPECT_EQ(Lines(sent.begin(), sent.begin() + 2), (Lines{"*RST", "PROG:EXEC?"}));
}

TEST_F(InherentTest, SimulatedResetSendsNothing) {
  // The test starts no instrument of its own, so success itself shows that these calls do not need
  // one.
  ASSERT_EQ(Init(driver_.Get(), u"GPIB0::4::INSTR", true, false, u"Simulate=true"), S_OK);
  EXPECT_EQ(utility_->Reset(), S_OK);
  EXPECT_EQ(utility_->Disable(), S_OK);
  EXPECT_EQ(utility_->ResetWithDefaults(), S_OK);
}

TEST_F(InherentTest, ResetWithDefaultsRestoresOptionsAndReportsTheReset) {
  Open("8T", u"QueryInstrStatus=true");
  // Both flags are turned off so that their return to true can be seen. Status checking was
  // switched on by the option string, range checking was not mentioned in it.
  ASSERT_EQ(operation_->put_RangeCheck(VARIANT_FALSE), S_OK);
  ASSERT_EQ(operation_->put_QueryInstrumentStatus(VARIANT_FALSE), S_OK);
  // The session dies under the driver: the reset cannot be sent.
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(driver_->get_VisaSession(unknown.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IVisaSession> session;
  ASSERT_EQ(unknown->QueryInterface(IID_PPV_ARGS(session.ReleaseAndGetAddressOf())), S_OK);
  ASSERT_EQ(session->Close(), S_OK);
  // The failure to send the reset is reported under the name of the method the client called, and
  // the options are restored all the same, as the two reads below show.
  EXPECT_EQ(utility_->ResetWithDefaults(), E_VISA_INV_OBJECT);
  EXPECT_THAT(LastErrorDescription(), HasSubstr("ResetWithDefaults"));
  VARIANT_BOOL value = VARIANT_FALSE;
  operation_->get_RangeCheck(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
  operation_->get_QueryInstrumentStatus(&value);
  EXPECT_EQ(value, VARIANT_TRUE);
}

}  // namespace
