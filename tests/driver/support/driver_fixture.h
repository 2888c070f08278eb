#pragma once
// Driver tests create the driver as clients do: the module is registered
// through its DllRegisterServer in the test's state directory, and the root
// is created through the COM core by its class id.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "com/errorinfo.h"
#include "quelmorvek/quelmorvek.h"
#include "support/instrument_fixture.h"
#include "visa/visacom.h"

namespace vek::test {

inline constexpr const char* kDriverModule = "QuelmorVek.so";

class DriverTest : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(RegisterBuildModule(kDriverModule));
  }

  static vek::com::ComPtr<IQuelmorVek> CreateDriver() {
    vek::com::ComPtr<IQuelmorVek> driver;
    EXPECT_EQ(vek::com::CreateInstance(CLSID_QuelmorVek, &driver), S_OK);
    return driver;
  }

  static HRESULT Init(IQuelmorVek* driver, const std::u16string& resource, bool idQuery, bool reset,
                      std::u16string_view options = u"") {
    return driver->Initialize(vek::com::Bstr(resource), idQuery ? VARIANT_TRUE : VARIANT_FALSE,
                              reset ? VARIANT_TRUE : VARIANT_FALSE, vek::com::Bstr(options));
  }

  static vek::com::ComPtr<IQuelmorVekInput> Channel(IQuelmorVek* driver, std::u16string_view name) {
    vek::com::ComPtr<IQuelmorVekInputs> inputs;
    EXPECT_EQ(driver->get_Inputs(inputs.ReleaseAndGetAddressOf()), S_OK);
    vek::com::ComPtr<IQuelmorVekInput> input;
    if (inputs) {
      EXPECT_EQ(inputs->get_Item(vek::com::Bstr(name), input.ReleaseAndGetAddressOf()), S_OK);
    }
    return input;
  }

  static std::vector<std::u16string> ChannelNames(IQuelmorVek* driver) {
    vek::com::ComPtr<IQuelmorVekInputs> inputs;
    std::vector<std::u16string> names;
    if (FAILED(driver->get_Inputs(inputs.ReleaseAndGetAddressOf()))) return names;
    LONG count = 0;
    inputs->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      vek::com::Bstr name;
      inputs->get_Name(i, name.GetAddressOf());
      names.push_back(name.Str());
    }
    return names;
  }

  // A fresh load of `load.model` and a driver initialised on it (a new driver
  // unless `reuse_driver` and one exists); the transcript starts empty after it.
  void OpenOnLoad(vekload::LoadConfig load, std::u16string_view options = u"", bool reuse_driver = false) {
    if (!reuse_driver) driver_ = nullptr;
    instrument_.reset();
    // The older command set answers no "*OPC?".
    const bool older = load.model.size() >= 2 && load.model[0] == '8' && (load.model[1] == 'T' || load.model[1] == 't');
    InstrumentOptions o;
    o.load = std::move(load);
    instrument_ = std::make_unique<VirtualInstrument>(o);
    if (!driver_) driver_ = CreateDriver();
    ASSERT_TRUE(driver_);
    ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), true, false, options), S_OK) << LastErrorDescription();
    // Initialize ends with writes nobody answers: they are in before the
    // transcript is emptied, not after.
    marker_ = older ? "PATH?" : "*OPC?";
    ASSERT_NO_FATAL_FAILURE(MarkLine());
    instrument_->ClearTranscript();
  }

  // The driver's own VISA session: the same line as the driver's messages.
  void DriverVisa(vek::com::ComPtr<IMessage>& visa) {
    vek::com::ComPtr<IUnknown> session;
    ASSERT_EQ(driver_->get_VisaSession(session.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->QueryInterface(IID_PPV_ARGS(visa.ReleaseAndGetAddressOf())), S_OK);
  }

  // The load takes one line's messages in order: once the marker query is
  // answered, everything the driver wrote before it is in the transcript.
  // False (and nothing sent) when the driver has no open line.
  bool MarkLine() {
    VARIANT_BOOL initialized = VARIANT_FALSE;
    if (!driver_ || FAILED(driver_->get_Initialized(&initialized)) || !initialized) return false;
    vek::com::ComPtr<IMessage> visa;
    DriverVisa(visa);
    if (!visa) return false;  // DriverVisa has failed the test
    LONG count = 0;
    EXPECT_EQ(visa->WriteString(vek::com::Bstr(std::u16string(marker_.begin(), marker_.end())), &count), S_OK);
    vek::com::Bstr reply;
    EXPECT_EQ(visa->ReadString(256, reply.GetAddressOf()), S_OK);
    return true;
  }

  // The query the line's marker is: one every model answers.
  std::string marker_ = "*OPC?";
  static vekload::LoadConfig Model(std::string model, std::string firmware = "1.09") {
    vekload::LoadConfig load;
    load.model = std::move(model);
    load.firmware = std::move(firmware);
    return load;
  }

  // The description of the thread's error information ("" when none).
  static std::string LastErrorDescription() {
    vek::com::ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.ReleaseAndGetAddressOf()) != S_OK || !info) return {};
    vek::com::Bstr text;
    info->GetDescription(text.GetAddressOf());
    return text.Utf8();
  }

  std::unique_ptr<VirtualInstrument> instrument_;
  vek::com::ComPtr<IQuelmorVek> driver_;
};

// The transcript once it holds at least `count` messages (writes reach the
// load after the call that sent them has returned); bounded wait.
inline std::vector<std::string> Sent(VirtualInstrument& instrument, std::size_t count) {
  instrument.Load().WaitForTranscript(count, std::chrono::seconds(5));
  return instrument.Transcript();
}

// The messages after the identification exchange (everything from the first
// command that is not part of it).
inline std::vector<std::string> After(const std::vector<std::string>& transcript, const std::string& first) {
  for (std::size_t i = 0; i < transcript.size(); ++i)
    if (transcript[i] == first) return {transcript.begin() + static_cast<long>(i), transcript.end()};
  return {};
}

}  // namespace vek::test
