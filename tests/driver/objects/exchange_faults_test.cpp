// Exchanges that go wrong on the line: a reply that comes after its query
// timed out, replies a number cannot be read from, and an error query that
// cannot reach the instrument. None of them may ever hand a caller a wrong
// answer with success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "ivi/ividriver.h"
#include "support/channel_session.h"
#include "visa/visacom.h"

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::test::InstrumentOptions;
using vek::test::VirtualInstrument;

constexpr std::array kTypes = {QuelmorVekMeasurementVoltage, QuelmorVekMeasurementCurrent, QuelmorVekMeasurementPower};

class ExchangeTest : public vek::test::ChannelTest {
 protected:
  // A load of the model on TCP or a pseudo-terminal, with a driver on it and
  // the channel's input on at 2 A, so voltage, current and power differ.
  void OpenOn(const std::string& model, bool serial, std::u16string_view options = u"") {
    InstrumentOptions o;
    o.load.model = model;
    o.serial = serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    driver_ = CreateDriver();
    ASSERT_TRUE(driver_);
    ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), true, false, options), S_OK) << LastErrorDescription();
    ComPtr<IQuelmorVekInput> input = Channel(driver_.Get(), u"");
    ASSERT_TRUE(input);
    ASSERT_EQ(input.As(&channel_), S_OK);
    Load().Execute(model == "8T" ? "PATH 0;ISET 2;LOAD 1" : "CURR 2;:INP 1");
    for (std::size_t i = 0; i < kTypes.size(); ++i)
      ASSERT_EQ(channel_->Measure(kTypes[i], &expected_[i]), S_OK) << LastErrorDescription();
    ASSERT_NE(expected_[0], expected_[1]);
    ASSERT_NE(expected_[1], expected_[2]);
    ASSERT_NE(expected_[0], expected_[2]);
    instrument_->ClearTranscript();
  }

  // Measures each type once; a success must carry that type's own value.
  // Returns how many succeeded.
  int MeasureRound() {
    int succeeded = 0;
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
      double value = -1;
      const HRESULT hr = channel_->Measure(kTypes[i], &value);
      if (FAILED(hr)) continue;
      ++succeeded;
      EXPECT_EQ(value, expected_[i]) << "type " << kTypes[i] << ": another query's reply";
    }
    return succeeded;
  }

  std::array<double, 3> expected_{};
};

class LateReplyTest : public ExchangeTest, public ::testing::WithParamInterface<vek::test::LoadLink> {};

// The reply to a measurement comes after its time-out. That measurement fails
// with the time-out; every one after it gives its own value or fails, and the
// session is soon back in step for good.
TEST_P(LateReplyTest, LaterQueriesNeverGetTheLateReply) {
  OpenOn(GetParam().model, GetParam().serial);
  SetTimeout(500);
  Load().DelayReply(1, std::chrono::milliseconds(750));
  double value = -1;
  EXPECT_EQ(channel_->Measure(QuelmorVekMeasurementVoltage, &value), E_VISA_TMO);
  EXPECT_THAT(LastErrorDescription(), EndsWith("E_VISA_TMO: Timeout expired before operation completed."));
  for (int round = 0; round < 3; ++round) MeasureRound();
  EXPECT_EQ(MeasureRound(), 3) << "back in step";
  if (std::string(GetParam().model) != "8T") {
    double volt = 0, curr = 0, pow = 0;
    ASSERT_EQ(channel_->MeasureAll(&volt, &curr, &pow), S_OK) << LastErrorDescription();
    EXPECT_EQ((std::array{volt, curr, pow}), expected_);
  }
}

INSTANTIATE_TEST_SUITE_P(Links, LateReplyTest, ::testing::ValuesIn(vek::test::kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies the driver cannot use fail with E_IVI_UNEXPECTED_RESPONSE and are
// never read as numbers; the measurement after each gets its own value.
TEST_F(ExchangeTest, UnusableMeasurementRepliesFailAndLeaveTheNextOneAlone) {
  struct Case {
    const char* name;
    std::function<void(vek::vekload::VirtualLoad&)> inject;
  } cases[] = {
      {"blank", [](auto& l) { l.ReplaceNextReply("\n"); }},
      {"nan", [](auto& l) { l.ReplaceNextReply("nan\n"); }},
      {"inf", [](auto& l) { l.ReplaceNextReply("inf\n"); }},
      {"1e999", [](auto& l) { l.ReplaceNextReply("1e999\n"); }},
      {"fills the read without a line end", [](auto& l) { l.ReplaceNextReply(std::string(256, '1')); }},
      {"a number padded past the read", [](auto& l) { l.InjectLongReply(100000); }},
  };
  for (const char* model : {"6TA", "8T"}) {
    OpenOn(model, false);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(model) + ": " + c.name);
      c.inject(Load());
      double value = -1;
      EXPECT_EQ(channel_->Measure(QuelmorVekMeasurementCurrent, &value), E_IVI_UNEXPECTED_RESPONSE);
      EXPECT_EQ(value, -1);
      EXPECT_THAT(LastErrorDescription(), EndsWith("E_IVI_UNEXPECTED_RESPONSE: Unexpected response from instrument"));
      EXPECT_EQ(MeasureRound(), 3);
    }
  }
}

TEST_F(ExchangeTest, MeasureAllTakesNoUnusableNumber) {
  OpenOn("6TA", false);
  for (const char* reply : {"12;nan;3\n", "12;2;inf\n", "1e999;2;3\n", "12;2;\n", "\n", "12;2;3;4\n", "12;2;3V\n"}) {
    SCOPED_TRACE(reply);
    Load().ReplaceNextReply(reply);
    double volt = -1, curr = -1, pow = -1;
    EXPECT_EQ(channel_->MeasureAll(&volt, &curr, &pow), E_IVI_UNEXPECTED_RESPONSE);
    EXPECT_EQ((std::array{volt, curr, pow}), (std::array{-1.0, -1.0, -1.0}));
    // The session is back in step for the calls after it.
    EXPECT_EQ(MeasureRound(), 3);
  }
  // The instrument's own overflow codes keep their meaning.
  Load().ReplaceNextReply("9.9e37;-9.9e37;9.91e37\n");
  double volt = 0, curr = 0, pow = 0;
  ASSERT_EQ(channel_->MeasureAll(&volt, &curr, &pow), S_OK);
  EXPECT_EQ(volt, INFINITY);
  EXPECT_EQ(curr, -INFINITY);
  EXPECT_TRUE(std::isnan(pow));
}

class ErrorQueryTest : public ExchangeTest {
 protected:
  ComPtr<IIviDriverUtility> Utility() {
    ComPtr<IIviDriverUtility> utility;
    EXPECT_EQ(driver_.As(&utility), S_OK);
    return utility;
  }
};

// Nothing collected and the instrument does not answer: the error query fails
// with the VISA code instead of saying "no error".
TEST_F(ErrorQueryTest, EmptyListAndNoAnswerIsAFailure) {
  for (const char* model : {"6TA", "8T"}) {
    SCOPED_TRACE(model);
    OpenOn(model, false);
    auto utility = Utility();
    SetTimeout(300);
    Load().InjectNoReply(1);
    LONG code = 99;
    Bstr message;
    EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), E_VISA_TMO);
    const std::string description = LastErrorDescription();
    EXPECT_THAT(description, StartsWith("VISA Error in the method \"ErrorQuery\""));
    EXPECT_THAT(description, EndsWith("E_VISA_TMO: Timeout expired before operation completed."));
    EXPECT_EQ(code, 99);
    EXPECT_EQ(message.Get(), nullptr);
    // Answering again, it says there is no error.
    ASSERT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
    EXPECT_EQ(code, 0);

    instrument_.reset();
    EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), E_VISA_CONN_LOST);
    EXPECT_THAT(LastErrorDescription(),
                EndsWith("E_VISA_CONN_LOST: The I/O connection for the given session has been lost."));
    utility = nullptr;
    channel_ = nullptr;
    driver_ = nullptr;
  }
}

// With errors collected it answers from the list, instrument or not.
TEST_F(ErrorQueryTest, CollectedErrorsAreHandedOutWhenTheInstrumentIsGone) {
  OpenOn("6TA", false, u"QueryInstrStatus=true");
  auto utility = Utility();
  Load().QueueError(-222, "Data out of range");
  EXPECT_EQ(channel_->put_CurrentLimit(1.0), E_IVI_INSTRUMENT_STATUS);
  instrument_.reset();
  LONG code = 0;
  Bstr message;
  ASSERT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
  EXPECT_EQ(code, -222);
  EXPECT_EQ(message.Utf8(), "Data out of range");
  EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), E_VISA_CONN_LOST);
}

}  // namespace
