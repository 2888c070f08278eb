#pragma once
// A driver session on one virtual load, opened through the COM core, with
// the channel under test and the commands the load received since the
// session was set up (identification and reset sequence left out).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/driver_fixture.h"
#include "visa/visacom.h"

namespace vek::test {

class ChannelTest : public DriverTest {
 protected:
  // Opens a session on a fresh load of the model with the option string, on
  // the channel (empty: the first); the transcript starts empty after it.
  void Open(std::string model, std::u16string options = u"", std::u16string channel = u"",
            vekload::LoadConfig load = {}) {
    channel_ = nullptr;
    load.model = std::move(model);
    OpenOnLoad(std::move(load), options);
    if (HasFatalFailure()) return;
    vek::com::ComPtr<IQuelmorVekInput> input = Channel(driver_.Get(), channel);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->QueryInterface(IID_PPV_ARGS(channel_.ReleaseAndGetAddressOf())), S_OK);
    instrument_->ClearTranscript();
  }

  // A simulated session (no load at all).
  void OpenSimulated(std::u16string options = u"Simulate=true") {
    driver_ = CreateDriver();
    ASSERT_TRUE(driver_);
    ASSERT_EQ(Init(driver_.Get(), u"GPIB0::1::INSTR", false, false, options), S_OK) << LastErrorDescription();
    vek::com::ComPtr<IQuelmorVekInput> input = Channel(driver_.Get(), u"CH1");
    ASSERT_TRUE(input);
    ASSERT_EQ(input->QueryInterface(IID_PPV_ARGS(channel_.ReleaseAndGetAddressOf())), S_OK);
  }

  void TearDown() override {
    channel_ = nullptr;
    if (driver_) driver_->Close();
    driver_ = nullptr;
    instrument_.reset();
    DriverTest::TearDown();
  }

  IQuelmorVekInput2* In() { return channel_.Get(); }
  IQuelmorVek* Root() { return driver_.Get(); }
  vekload::VirtualLoad& Load() { return instrument_->Load(); }

  // Everything received since the last call (or since Open), once at least
  // `expected` messages arrived (writes are not answered, so they may still
  // be on their way); with none expected, once a query written after them on
  // the same line has been answered.
  std::vector<std::string> Sent(std::size_t expected = 0) {
    if (expected == 0) Barrier();
    Load().WaitForTranscript(expected, std::chrono::seconds(5));
    std::vector<std::string> lines = instrument_->Transcript();
    if (expected == 0) DropMarker(lines);
    instrument_->ClearTranscript();
    return lines;
  }

  // The same without the channel selections of the older models.
  std::vector<std::string> Commands(std::size_t expected = 0) {
    const auto withoutSelection = [this] {
      std::vector<std::string> lines = instrument_->Transcript();
      std::erase_if(lines, [](const std::string& l) { return l.rfind("PATH ", 0) == 0; });
      return lines;
    };
    if (expected == 0) Barrier();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (withoutSelection().size() < expected && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::string> lines = withoutSelection();
    if (expected == 0) DropMarker(lines);
    instrument_->ClearTranscript();
    return lines;
  }

  vek::com::ComPtr<IQuelmorVekPrograms> Programs() {
    vek::com::ComPtr<IQuelmorVekPrograms> programs;
    EXPECT_EQ(channel_->get_Programs(programs.ReleaseAndGetAddressOf()), S_OK);
    return programs;
  }

  vek::com::ComPtr<IQuelmorVekProgram2> Program(LONG number) {
    vek::com::ComPtr<IQuelmorVekProgram> program;
    vek::com::ComPtr<IQuelmorVekProgram2> program2;
    auto programs = Programs();
    if (!programs) return program2;
    EXPECT_EQ(programs->get_Item(number, program.ReleaseAndGetAddressOf()), S_OK) << LastErrorDescription();
    if (program) {
      EXPECT_EQ(program->QueryInterface(IID_PPV_ARGS(program2.ReleaseAndGetAddressOf())), S_OK);
    }
    return program2;
  }

  static vek::com::ComPtr<IQuelmorVekStep> Step(IQuelmorVekProgram* program, LONG number) {
    vek::com::ComPtr<IQuelmorVekSteps> steps;
    vek::com::ComPtr<IQuelmorVekStep> step;
    EXPECT_EQ(program->get_Steps(steps.ReleaseAndGetAddressOf()), S_OK);
    if (steps) {
      EXPECT_EQ(steps->get_Item(number, step.ReleaseAndGetAddressOf()), S_OK);
    }
    return step;
  }

  // The I/O time-out of the driver's own VISA session, as a client sets it.
  void SetTimeout(LONG ms) {
    vek::com::ComPtr<IMessage> visa;
    DriverVisa(visa);
    if (!visa) return;  // DriverVisa has failed the test
    ASSERT_EQ(visa->put_Timeout(ms), S_OK);
  }

  vek::com::ComPtr<IQuelmorVekInput2> channel_;

 private:
  // The marker itself is taken out again. A closed driver has closed the
  // line: nothing more can come from it, and there is no line to mark.
  void Barrier() { marked_ = MarkLine(); }
  void DropMarker(std::vector<std::string>& lines) const {
    if (!marked_) return;
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back(), marker_);
    lines.pop_back();
  }

  bool marked_ = false;
};

// The text that follows "Invalid value (" in an E_IVI_INVALID_VALUE description.
inline std::string RefusedValue(const std::string& description) {
  const std::string marker = "Invalid value (";
  const std::size_t start = description.find(marker);
  if (start == std::string::npos) return {};
  const std::size_t end = description.find(") passed", start);
  return description.substr(start + marker.size(), end - start - marker.size());
}

}  // namespace vek::test
