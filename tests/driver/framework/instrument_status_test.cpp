/*
 * Drives the status poll and the error query against a virtual load and checks both the result and
 * the queries that reached the instrument. CheckInstrumentStatus asks for one error, puts it into
 * the session's list and throws; TakeInstrumentError answers from that list and polls only once it
 * is empty. The fixture holds the connection, the session and the instrument that both calls
 * share, so the transcript shows which call did the asking. Each fixture test has to call Start()
 * first, because nothing is connected before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/instrument_status.h"
#include "support/exception_code.h"
#include "support/instrument_fixture.h"

namespace {

using vek::test::InstrumentOptions;
using vek::test::VirtualInstrument;
using Lines = std::vector<std::string>;

using vek::test::CodeOf;

struct Entry {
  LONG code;
  std::u16string text;
  bool operator==(const Entry&) const = default;
};

class StatusPollTest : public vek::test::ComTest {
 protected:
  // The model has to speak the query that the polled type sends: "6TA" answers SYST:ERR? and "8T"
  // answers ERR?. Clearing the transcript last lets a test compare it as a whole, without traffic
  // from opening.
  void Start(const char* model) {
    InstrumentOptions o;
    o.load.model = model;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    io_.Open(instrument_->WideResource(), 1, 2000);
    io_.SetTimeout(1000);
    instrument_->ClearTranscript();
  }
  void TearDown() override {
    // The connection closes while its instrument still exists, and both go before the base class
    // tears down.
    io_.Close();
    instrument_.reset();
    ComTest::TearDown();
  }
  HRESULT Poll(LONG type) {
    return CodeOf([&] { CheckInstrumentStatus(io_, session_, type); });
  }
  std::vector<Entry> TakeAll(LONG type) {
    std::vector<Entry> out;
    // The limit ends the loop even if the query kept reporting errors, so a test must not expect
    // more than 10 entries.
    for (int i = 0; i < 10; ++i) {
      // Placeholder values show that an answer of "no error" really overwrites both outputs, with
      // 0 and an empty text.
      Entry e{-1, u"?"};
      if (!TakeInstrumentError(io_, session_, type, e.code, e.text)) {
        EXPECT_EQ(e.code, 0);
        EXPECT_EQ(e.text, u"");
        break;
      }
      out.push_back(e);
    }
    return out;
  }

  std::unique_ptr<VirtualInstrument> instrument_;
  CInstrumentIo io_;
  CDriverSession session_;
};

TEST_F(StatusPollTest, ScpiNoErrorLetsTheOperationSucceed) {
  Start("6TA");
  EXPECT_EQ(Poll(33), S_OK);
  EXPECT_EQ(session_.InstrumentErrors().Count(), 0);
  EXPECT_EQ(instrument_->Transcript(), Lines{"SYST:ERR?"});
}

TEST_F(StatusPollTest, ScpiErrorsAreCollectedOnePerPollOldestFirst) {
  Start("6TA");
  instrument_->Load().QueueError(-222, "Data out of range");
  instrument_->Load().QueueError(-113, "Undefined header");
  EXPECT_EQ(Poll(33), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(session_.InstrumentErrors().Count(), 1) << "one error per poll";
  EXPECT_EQ(Poll(34), E_IVI_INSTRUMENT_STATUS);
  // Two entries come from the list without any traffic; the third call finds it empty and sends
  // the third SYST:ERR?.
  EXPECT_EQ(TakeAll(33), (std::vector<Entry>{{-222, u"Data out of range"}, {-113, u"Undefined header"}}));
  // The list was taken; the next query polled the instrument again.
  EXPECT_EQ(instrument_->Transcript(), (Lines{"SYST:ERR?", "SYST:ERR?", "SYST:ERR?"}));
}

TEST_F(StatusPollTest, ErrorQueryPollsWhenTheListIsEmpty) {
  Start("6TA");
  instrument_->Load().QueueError(-222, "Data out of range");
  // The first call polls and returns -222 instead of throwing the status code; the second polls
  // again, gets no error and ends the loop.
  EXPECT_EQ(TakeAll(0), (std::vector<Entry>{{-222, u"Data out of range"}}));
  EXPECT_EQ(instrument_->Transcript(), (Lines{"SYST:ERR?", "SYST:ERR?"}));
}

TEST_F(StatusPollTest, ScpiRepliesAreParsedWithinBounds) {
  Start("6TA");
  // In the last case the opening -200," takes 6 of the 256 characters read, which leaves 250 of
  // the 400 letters and no closing quote.
  struct Case {
    std::string reply;
    HRESULT hr;
    Entry entry;
  } cases[] = {
      {"+0,\"No error\"\n", S_OK, {}},
      {"0,\"\"\n", S_OK, {}},
      // Not an entry at all (another query's reply, a stray line): no
      // "no error", and no error of the instrument either.
      {"garbage\n", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"12.345\n", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"99999999999,\"Too big\"\n", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"-350\n", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"-350,\"Queue overflow\" trailing\n", E_IVI_UNEXPECTED_RESPONSE, {}},
      {"-350,\"\"\n", E_IVI_INSTRUMENT_STATUS, {-350, u""}},
      {"-100,\"%s%n%x\"\n", E_IVI_INSTRUMENT_STATUS, {-100, u"%s%n%x"}},
      // Read within 256 characters: the text is what fits.
      {"-200,\"" + std::string(400, 'E') + "\"\n", E_IVI_INSTRUMENT_STATUS, {-200, std::u16string(250, u'E')}},
  };
  for (const auto& c : cases) {
    instrument_->Load().ReplaceNextReply(c.reply);
    EXPECT_EQ(Poll(33), c.hr) << c.reply;
    if (c.hr != E_IVI_INSTRUMENT_STATUS) {
      EXPECT_EQ(session_.InstrumentErrors().Count(), 0) << c.reply;
      continue;
    }
    Entry e{};
    // Taking the entry out also empties the list, which the zero counts of later cases depend on.
    ASSERT_TRUE(session_.InstrumentErrors().TakeFirst(e.code, e.text));
    EXPECT_EQ(e, c.entry) << c.reply;
  }
}

TEST_F(StatusPollTest, LegacyErrorsTakeTheirTableText) {
  Start("8T");
  instrument_->Load().QueueError(24, "");
  instrument_->Load().QueueError(99, "");
  EXPECT_EQ(Poll(16), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(Poll(17), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(Poll(16), S_OK);
  // The instrument replies with a number alone, so the text is looked up by code: 24 has one, 99
  // gets the fallback.
  EXPECT_EQ(TakeAll(16), (std::vector<Entry>{{24, u"Alarm State"}, {99, u"unknown error"}}));
  EXPECT_EQ(instrument_->Transcript(), (Lines{"ERR?", "ERR?", "ERR?", "ERR?"}));
}

TEST_F(StatusPollTest, OtherTypesAndSimulationPollNothing) {
  Start("6TA");
  EXPECT_EQ(Poll(64), S_OK);
  EXPECT_EQ(Poll(1), S_OK);
  // The type is one that polls otherwise, so only simulation keeps the queued error from being
  // fetched.
  session_.CurrentOptions().Simulate = true;
  instrument_->Load().QueueError(-222, "Data out of range");
  EXPECT_EQ(Poll(33), S_OK);
  EXPECT_TRUE(TakeAll(33).empty());
  EXPECT_TRUE(instrument_->Transcript().empty());
}

// With nothing collected, an error query that could not ask says so instead
// of "no error"; with errors collected it answers from them.
TEST_F(StatusPollTest, ErrorQueryThatCannotAskFailsUnlessErrorsAreCollected) {
  Start("6TA");
  io_.SetTimeout(200);
  instrument_->Load().InjectNoReply(1);
  EXPECT_EQ(Poll(33), E_VISA_TMO);
  LONG code = -1;
  std::u16string text = u"?";
  instrument_->Load().InjectNoReply(1);
  EXPECT_EQ(CodeOf([&] { TakeInstrumentError(io_, session_, 33, code, text); }), E_VISA_TMO);
  // A failed query leaves the caller's outputs untouched, so a failure cannot be mistaken for code
  // 0.
  EXPECT_EQ(code, -1);
  EXPECT_EQ(text, u"?");

  // Two errors collected; then the instrument is gone.
  instrument_->Load().QueueError(-222, "Data out of range");
  instrument_->Load().QueueError(-113, "Undefined header");
  EXPECT_EQ(Poll(33), E_IVI_INSTRUMENT_STATUS);
  EXPECT_EQ(Poll(33), E_IVI_INSTRUMENT_STATUS);
  instrument_.reset();
  // Both entries are served with the instrument gone; only the call after them has to poll, and it
  // reports the lost connection.
  for (const Entry& expected : {Entry{-222, u"Data out of range"}, Entry{-113, u"Undefined header"}}) {
    EXPECT_EQ(CodeOf([&] { EXPECT_TRUE(TakeInstrumentError(io_, session_, 33, code, text)); }), S_OK);
    EXPECT_EQ((Entry{code, text}), expected);
  }
  EXPECT_EQ(CodeOf([&] { TakeInstrumentError(io_, session_, 33, code, text); }), E_VISA_CONN_LOST);
}

TEST_F(StatusPollTest, ACutLegacyErrorNumberIsNoAnswer) {
  Start("8T");
  // Without a line end the number may go on beyond the read, so nothing is collected from it.
  instrument_->Load().ReplaceNextReply(std::string(256, '2'));
  LONG code = -1;
  std::u16string text;
  EXPECT_EQ(CodeOf([&] { TakeInstrumentError(io_, session_, 16, code, text); }), E_IVI_UNEXPECTED_RESPONSE);
  EXPECT_EQ(session_.InstrumentErrors().Count(), 0);
}

TEST(InstrumentErrorList, KeepsTheNewest256) {
  CInstrumentSpecificErrorList list;
  // Add returns the count, which stays at 256 once full. Of 300 entries the oldest 44 are dropped,
  // so the first one left is 45.
  for (int i = 1; i <= 300; ++i) EXPECT_EQ(list.Add(i, u"e"), i <= 256 ? i : 256);
  LONG code = 0;
  std::u16string text;
  ASSERT_TRUE(list.TakeFirst(code, text));
  EXPECT_EQ(code, 45);
  EXPECT_EQ(list.Count(), 255);
}

}  // namespace
