#pragma once
// Editor tests that reach a virtual load through the real driver: the VISA
// library, the configuration store and the driver registered in the test's
// own state directory, COM initialised, the driver calls recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DriverRecorder.h"
#include "support/instrument_fixture.h"

namespace vek::test {

class InstrumentSession : public ComTest {
 protected:
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(RegisterBuildModule("QuelmorVek.so"));
  }
  void TearDown() override {
    instrument_.reset();
    ComTest::TearDown();
  }

  void StartLoad(const std::string& model, const std::string& serial = {}) {
    InstrumentOptions options;
    options.load.model = model;
    options.load.serial = serial;
    instrument_ = std::make_unique<VirtualInstrument>(options);
  }
  vekload::VirtualLoad& Load() { return instrument_->Load(); }
  std::u16string Resource() const { return instrument_->WideResource(); }
  trellan::DriverFactory Recording() { return RecordingDriverFactory(calls_); }

  // The load's messages from the first one equal to `first`, once at least
  // `count` of them have arrived (writes reach the load after the call that
  // sent them has returned); bounded wait.
  std::vector<std::string> CommandsFrom(const std::string& first, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::vector<std::string> all = instrument_->Transcript();
      std::vector<std::string> tail;
      for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == first) {
          tail.assign(all.begin() + static_cast<long>(i), all.end());
          break;
        }
      if (tail.size() >= count || std::chrono::steady_clock::now() > deadline) return tail;
      Load().WaitForTranscript(all.size() + 1, std::chrono::milliseconds(200));
    }
  }

  std::unique_ptr<VirtualInstrument> instrument_;
  CallLog calls_;
};

}  // namespace vek::test
