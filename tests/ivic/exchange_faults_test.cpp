// Exchanges that go wrong on the line, seen by a C caller: a late reply, replies
// a number cannot be read from, and an error query that cannot ask. A wrong
// answer never comes back with VI_SUCCESS.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>

#include "support/driver_timeout.h"
#include "support/ivic_fixture.h"

namespace {

using namespace vek::test;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Puts a fault into the virtual load's replies or takes the load away, then checks the status, the
// recorded error and the outputs of the next driver call. OpenOn has to come first: it opens the
// session and stores one reference value for each type listed here. MeasureRound compares later
// results with those values, which shows whether the session is still in step with the load after
// the fault.
constexpr std::array<ViInt32, 3> kTypes = {QUVEK_VAL_MEASURE_VOLTAGE, QUVEK_VAL_MEASURE_CURRENT,
                                           QUVEK_VAL_MEASURE_POWER};

class ExchangeFaultTest : public IvicTest {
 protected:
  // A session on a load of the model (TCP or a pseudo-terminal) with the
  // input on at 2 A, so voltage, current and power differ.
  void OpenOn(const std::string& model, bool serial) {
    InstrumentOptions o;
    o.load.model = model;
    o.serial = serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    std::string resource = instrument_->Resource();
    ASSERT_EQ(quvek_init(resource.data(), VI_TRUE, VI_FALSE, &vi_), VI_SUCCESS) << LastError(0).description;
    channel_ = model == "8T" ? "CH0" : "CH1";
    Load().Execute(model == "8T" ? "PATH 0;ISET 2;LOAD 1" : "CURR 2;:INP 1");
    // The references come through the same driver call that MeasureRound uses, so it can compare
    // for exact equality.
    for (std::size_t i = 0; i < kTypes.size(); ++i)
      ASSERT_EQ(quvek_Measure(vi_, channel_.data(), kTypes[i], &expected_[i]), VI_SUCCESS);
    // With equal values a reply that belongs to another type would pass unnoticed.
    ASSERT_NE(expected_[0], expected_[1]);
    ASSERT_NE(expected_[1], expected_[2]);
  }

  // Each type measured once; a success carries that type's own value.
  int MeasureRound() {
    int succeeded = 0;
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
      ViReal64 value = -1;
      // A failed measurement is only left out of the count; whether failures are allowed is up to
      // the caller.
      if (quvek_Measure(vi_, channel_.data(), kTypes[i], &value) != VI_SUCCESS) continue;
      ++succeeded;
      EXPECT_EQ(value, expected_[i]) << "type " << kTypes[i] << ": another query's reply";
    }
    return succeeded;
  }

  std::string channel_;
  std::array<ViReal64, 3> expected_{};
};

class LateReplyTest : public ExchangeFaultTest, public ::testing::WithParamInterface<LoadLink> {};

TEST_P(LateReplyTest, LaterMeasurementsNeverGetTheLateReply) {
  OpenOn(GetParam().model, GetParam().serial);
  // The driver gives up after 500 ms and the reply is held for 750 ms, so it comes about 250 ms
  // after the time-out, when later measurements may already be waiting for theirs.
  SetDriverTimeout(vi_, 500);
  Load().DelayReply(1, std::chrono::milliseconds(750));
  ViReal64 value = -1;
  EXPECT_EQ(quvek_Measure(vi_, channel_.data(), QUVEK_VAL_MEASURE_VOLTAGE, &value), VI_ERROR_TMO);
  EXPECT_EQ(LastError(vi_).code, VI_ERROR_TMO);
  // These rounds may contain failures, so their counts are ignored, but a success with a wrong
  // value still fails the test. The fourth round must succeed for all three types.
  for (int round = 0; round < 3; ++round) MeasureRound();
  EXPECT_EQ(MeasureRound(), 3) << "back in step";
}

INSTANTIATE_TEST_SUITE_P(Links, LateReplyTest, ::testing::ValuesIn(kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeFaultTest, UnusableMeasurementRepliesAreErrors) {
  OpenOn("6TA", false);
  // The cases are an empty line, two words that are no finite number, a number beyond the range of
  // a double (about 1.8e308), and 256 digits given without a line end. The digits alone, about
  // 1.1e255, would still fit a double.
  const std::function<void(vek::vekload::VirtualLoad&)> faults[] = {
      [](auto& l) { l.ReplaceNextReply("\n"); },
      [](auto& l) { l.ReplaceNextReply("nan\n"); },
      [](auto& l) { l.ReplaceNextReply("inf\n"); },
      [](auto& l) { l.ReplaceNextReply("1e999\n"); },
      [](auto& l) { l.ReplaceNextReply(std::string(256, '1')); },
  };
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(i);
    faults[i](Load());
    ViReal64 value = -1;
    EXPECT_EQ(quvek_Measure(vi_, channel_.data(), QUVEK_VAL_MEASURE_CURRENT, &value), IVI_ERROR_UNEXPECTED_RESPONSE);
    // The caller's variable keeps its value when the call fails.
    EXPECT_EQ(value, -1);
    const RecordedError error = LastError(vi_);
    EXPECT_EQ(error.code, IVI_ERROR_UNEXPECTED_RESPONSE);
    EXPECT_THAT(error.description, EndsWith("E_IVI_UNEXPECTED_RESPONSE: Unexpected response from instrument"));
    // The bad reply must leave nothing behind that the next three queries could read as theirs.
    EXPECT_EQ(MeasureRound(), 3);
  }
}

// Nothing collected and no answer: the error query fails with the VISA status
// and its description instead of reporting no error.
TEST_F(ExchangeFaultTest, ErrorQueryWithAnEmptyListAndNoInstrumentFails) {
  OpenOn("6TA", false);
  SetDriverTimeout(vi_, 300);
  Load().InjectNoReply(1);
  // The 99 and the text below are markers that show whether a failed query writes to its outputs.
  ViInt32 code = 99;
  char message[256] = "untouched";
  EXPECT_EQ(quvek_error_query(vi_, &code, message), VI_ERROR_TMO);
  RecordedError error = LastError(vi_);
  EXPECT_EQ(error.code, VI_ERROR_TMO);
  EXPECT_THAT(error.description, HasSubstr("\"ErrorQuery\""));
  EXPECT_THAT(error.description, EndsWith("E_VISA_TMO: Timeout expired before operation completed."));
  EXPECT_EQ(code, 99);

  // Destroying the load while the session is open turns the time-out into a lost connection.
  instrument_.reset();
  EXPECT_EQ(quvek_error_query(vi_, &code, message), VI_ERROR_CONN_LOST);
  error = LastError(vi_);
  EXPECT_EQ(error.code, VI_ERROR_CONN_LOST);
  EXPECT_THAT(error.description, EndsWith("E_VISA_CONN_LOST: The I/O connection for the given session has been lost."));
  EXPECT_EQ(code, 99);
  EXPECT_STREQ(message, "untouched");
}

TEST_F(ExchangeFaultTest, ErrorQueryAnswersFromCollectedErrorsWithoutTheInstrument) {
  OpenOn("6TA", false);
  // With this on, the ConfigureCurrentLimit call below finds the queued error and returns it as
  // its status.
  ASSERT_EQ(quvek_SetAttributeViBoolean(vi_, const_cast<char*>(""), IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE),
            VI_SUCCESS);
  Load().QueueError(-222, "Data out of range");
  EXPECT_EQ(quvek_ConfigureCurrentLimit(vi_, channel_.data(), 1.0), IVI_ERROR_INSTRUMENT_STATUS);
  // From here an answer can only come from what the session has already collected.
  instrument_.reset();
  ViInt32 code = 0;
  char message[256] = {};
  ASSERT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS) << LastError(vi_).description;
  EXPECT_EQ(code, -222);
  EXPECT_STREQ(message, "Data out of range");
  // The query before took the one collected error, so this one has to ask the instrument, which is
  // gone.
  EXPECT_EQ(quvek_error_query(vi_, &code, message), VI_ERROR_CONN_LOST);
}

}  // namespace
