#pragma once
// C interface tests: the VISA library, the configuration store and the driver
// registered in the test's state directory, a virtual load, and sessions
// opened through quvek_init as a C program opens them.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/instrument_fixture.h"
#include "quvek.h"

namespace vek::test {

inline constexpr const char* kDriverModule = "QuelmorVek.so";

// The last error recorded for a handle (0: the thread's), as quvek_GetError gives it.
struct RecordedError {
  ViStatus code = 0;
  std::string description;
};
RecordedError LastError(ViSession handle);

// The text quvek_error_message gives for a status.
std::string MessageOf(ViStatus status);

class IvicTest : public ComTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh load of the model and a session on it; the transcript starts empty.
  void Open(const std::string& model = "6TA", const char* options = "");
  // The load's messages once at least `count` arrived (bounded wait); cleared after.
  std::vector<std::string> Sent(std::size_t count);
  // Everything the load received since the last clear: a marker command
  // written after it through the same session shows when all of it arrived.
  std::vector<std::string> Received();
  vekload::VirtualLoad& Load() { return instrument_->Load(); }
  const std::string& Resource() const { return instrument_->Resource(); }

  ViSession vi_ = 0;
  std::unique_ptr<VirtualInstrument> instrument_;
};

}  // namespace vek::test
