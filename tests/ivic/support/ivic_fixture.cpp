/*
 * Opens one driver session on a virtual load, tears both down, and reads back what the load
 * received. Open and TearDown close the session before they drop the instrument behind it. Sent
 * and Received clear the transcript once they have copied it, so two calls in a row do not report
 * the same line twice.
 */
#include "ivic_fixture.h"

namespace vek::test {

RecordedError LastError(ViSession handle) {
  RecordedError error;
  char text[1024] = {};
  quvek_GetError(handle, &error.code, sizeof text, text);
  error.description = text;
  return error;
}

std::string MessageOf(ViStatus status) {
  char text[256];
  // The fill holds no NUL, so the terminator that ends the returned text comes from the call
  // itself.
  std::fill(std::begin(text), std::end(text), '\x7f');
  if (quvek_error_message(0, status, text) != VI_SUCCESS) return "<failed>";
  return text;
}

void IvicTest::SetUp() {
  ComTest::SetUp();
  ASSERT_TRUE(RegisterBuildModule(kDriverModule));
}

void IvicTest::TearDown() {
  if (vi_) quvek_close(vi_);
  vi_ = 0;
  instrument_.reset();
  ComTest::TearDown();
}

void IvicTest::Open(const std::string& model, const char* options) {
  if (vi_) quvek_close(vi_);
  vi_ = 0;
  instrument_.reset();
  InstrumentOptions o;
  o.load.model = model;
  instrument_ = std::make_unique<VirtualInstrument>(o);
  std::string resource = instrument_->Resource();
  ASSERT_EQ(quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, const_cast<char*>(options), &vi_), VI_SUCCESS)
      << LastError(0).description;
  instrument_->ClearTranscript();
}

std::vector<std::string> IvicTest::Sent(std::size_t count) {
  Load().WaitForTranscript(count, std::chrono::seconds(5));
  std::vector<std::string> lines = instrument_->Transcript();
  instrument_->ClearTranscript();
  return lines;
}

std::vector<std::string> IvicTest::Received() {
  static const std::string kMarker = "*CLS";
  std::string marker = kMarker;
  EXPECT_EQ(quvek_WriteInstrData(vi_, marker.data()), VI_SUCCESS);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> lines;
  // A wait lasts at most 100 ms, so the deadline is looked at again even when nothing arrives. On
  // time-out the lines are returned without a marker to strip.
  for (;;) {
    lines = instrument_->Transcript();
    if ((!lines.empty() && lines.back() == kMarker) || std::chrono::steady_clock::now() > deadline) break;
    Load().WaitForTranscript(lines.size() + 1, std::chrono::milliseconds(100));
  }
  instrument_->ClearTranscript();
  if (!lines.empty() && lines.back() == kMarker) lines.pop_back();
  return lines;
}

}  // namespace vek::test
