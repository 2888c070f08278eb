// The C interface on an instrument that sends what nobody asked for: stray
// lines, garbage, numbers with trailing text, and late replies to the
// caller's own raw queries. After each fault at most the calls that met it
// fail, and every later call returns its own value.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/driver_timeout.h"
#include "support/ivic_fixture.h"

namespace {

using namespace vek::test;
using std::chrono::milliseconds;

// One value the C interface reads from the instrument.
struct Reading {
  const char* name;
  std::function<ViStatus(ViSession, ViChar*, ViReal64*)> get;
  ViReal64 value = 0;
};

Reading Real(const char* name, ViAttr attr) {
  return {name, [attr](ViSession vi, ViChar* ch, ViReal64* v) { return quvek_GetAttributeViReal64(vi, ch, attr, v); }};
}

Reading Measured(const char* name, ViInt32 type) {
  return {name, [type](ViSession vi, ViChar* ch, ViReal64* v) { return quvek_Measure(vi, ch, type, v); }};
}

std::vector<Reading> AllReadings() {
  return {
      Real("current limit", QUVEK_ATTR_CURRENT_LIMIT),
      Real("power limit", QUVEK_ATTR_POWER_LIMIT),
      Real("voltage level", QUVEK_ATTR_VOLTAGE_LEVEL),
      Real("OCP", QUVEK_ATTR_OCP),
      Real("OPP", QUVEK_ATTR_OPP),
      Real("UVP", QUVEK_ATTR_UVP),
      Real("conductance", QUVEK_ATTR_CONDUCTANCE),
      Real("slew rate", QUVEK_ATTR_SLEW_RATE),
      Real("soft start", QUVEK_ATTR_SOFT_START_TIME),
      Real("rise/fall time", QUVEK_ATTR_TRTF),
      Measured("voltage", QUVEK_VAL_MEASURE_VOLTAGE),
      Measured("current", QUVEK_VAL_MEASURE_CURRENT),
      Measured("power", QUVEK_VAL_MEASURE_POWER),
  };
}

class StepTest : public IvicTest, public ::testing::WithParamInterface<LoadLink> {
 protected:
  void SetUp() override {
    IvicTest::SetUp();
    OpenOn("", VI_TRUE);
  }

  // A load of the link's model (under `modelName` when given) with settings
  // that all differ, and a session on it that asks on every read.
  void OpenOn(const std::string& modelName, ViBoolean idQuery) {
    if (vi_ != 0) quvek_close(vi_);
    vi_ = 0;
    readings_.clear();
    instrument_.reset();
    const std::string model = GetParam().model;
    legacy_ = model == "8T";
    InstrumentOptions o;
    o.load.model = model;
    o.load.model_name = modelName;
    o.serial = GetParam().serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    Load().Execute(legacy_ ? "PATH 0;ISET 1.5;PSET 20;VSET 7;RSET 4;STARTTIME 5;TRTF 6;LOAD 1"
                           : "CURR 1.5;:POW 20;:VOLT 7;:CURR:PROT 3.25;:POW:PROT 45;:VOLT:PROT:UND 2.5;"
                             ":COND 0.75;:CURR:SLEW 0.125;:FUNC:SST 0.0625;:INP 1");
    std::string resource = instrument_->Resource();
    std::string options = "Cache=false";
    ASSERT_EQ(quvek_InitWithOptions(resource.data(), idQuery, VI_FALSE, options.data(), &vi_), VI_SUCCESS)
        << LastError(0).description;
    channel_ = legacy_ ? "CH0" : "CH1";
    // Readings that ask the instrument, each with a value no other has.
    for (Reading& r : AllReadings()) {
      instrument_->ClearTranscript();
      if (r.get(vi_, channel_.data(), &r.value) != VI_SUCCESS || instrument_->Transcript().empty()) continue;
      bool unique = true;
      for (const Reading& other : readings_) unique = unique && other.value != r.value;
      if (unique) readings_.push_back(r);
    }
    ASSERT_GE(readings_.size(), 8u);
  }

  // Every reading once, from `first` on; a success carries its own value.
  // Returns how many failed.
  int Round(std::size_t first = 0) {
    int failed = 0;
    for (std::size_t k = 0; k < readings_.size(); ++k) {
      const Reading& r = readings_[(first + k) % readings_.size()];
      ViReal64 v = -12345;
      if (r.get(vi_, channel_.data(), &v) != VI_SUCCESS) {
        ++failed;
        continue;
      }
      EXPECT_EQ(v, r.value) << r.name << ": another query's answer";
    }
    return failed;
  }

  void ExpectInStep() {
    EXPECT_EQ(Round(), 0) << LastError(vi_).description;
    EXPECT_EQ(Round(5), 0) << LastError(vi_).description;
  }

  std::string RawQuery(const std::string& query, ViStatus* status) {
    std::string text = query + "\n";
    *status = quvek_WriteInstrData(vi_, text.data());
    if (*status != VI_SUCCESS) return {};
    std::vector<ViChar> buffer(512, 0);
    ViInt32 got = 0;
    *status = quvek_ReadInstrData(vi_, static_cast<ViInt32>(buffer.size()), buffer.data(), &got);
    return *status == VI_SUCCESS ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
  }

  // The message of a call in step that is its query (the older set selects
  // the channel first).
  std::size_t QueryMessage() const { return legacy_ ? 2 : 1; }

  bool legacy_ = false;
  std::string channel_;
  std::vector<Reading> readings_;
};

TEST_P(StepTest, StrayLinesAndGarbageCostAtMostTheCallThatMetThem) {
  const std::vector<std::pair<const char*, std::function<void(vek::vekload::VirtualLoad&, std::size_t)>>> faults = {
      {"a stray line after the reply", [](auto& l, std::size_t n) { l.SendLineAfterReply(n, "#garbage!\n"); }},
      {"a stray number with the reply", [](auto& l, std::size_t n) { l.SendLineBeforeReply(n, "1\n"); }},
      {"garbage instead of the reply", [](auto& l, std::size_t n) { l.ReplaceReply(n, "#garbage!\n"); }},
      {"decimal comma", [](auto& l, std::size_t n) { l.ReplaceReply(n, "12,5\n"); }},
      {"hexadecimal", [](auto& l, std::size_t n) { l.ReplaceReply(n, "0x1A\n"); }},
      {"thousands separator", [](auto& l, std::size_t n) { l.ReplaceReply(n, "1,234.5\n"); }},
  };
  for (const auto& [name, inject] : faults) {
    SCOPED_TRACE(name);
    for (std::size_t i = 0; i < readings_.size(); ++i) {
      inject(Load(), QueryMessage());
      ViReal64 v = -12345;
      if (readings_[i].get(vi_, channel_.data(), &v) == VI_SUCCESS) {
        EXPECT_EQ(v, readings_[i].value) << readings_[i].name;
      }
      EXPECT_EQ(Round(i + 1), 0) << LastError(vi_).description;
    }
  }
}

// A stray line in the same write as the resync's own reply: the reading
// after the resync never returns it.
TEST_P(StepTest, AStrayLineWithTheResyncsReplyIsNeverTheNextReading) {
  {
    for (std::size_t i = 0; i < readings_.size(); ++i) {
      const Reading& next = readings_[(i + 1) % readings_.size()];
      SCOPED_TRACE(std::string("then ") + next.name);
      Load().ReplaceReply(QueryMessage(), "#garbage!\n");
      ViReal64 v = -12345;
      EXPECT_NE(readings_[i].get(vi_, channel_.data(), &v), VI_SUCCESS);
      Load().SendLineAfterReply(1, "99.5\n");
      v = -12345;
      const ViStatus status = next.get(vi_, channel_.data(), &v);
      EXPECT_EQ(status, VI_SUCCESS) << LastError(vi_).description;
      if (status == VI_SUCCESS) {
        EXPECT_EQ(v, next.value) << "another line's value";
      }
      ExpectInStep();
    }
    // A call whose first message is its query: the error query.
    SCOPED_TRACE("then the error query");
    Load().ReplaceReply(QueryMessage(), "#garbage!\n");
    ViReal64 v = -12345;
    EXPECT_NE(readings_[0].get(vi_, channel_.data(), &v), VI_SUCCESS);
    Load().SendLineAfterReply(1, legacy_ ? "24\n" : "-222,\"Data out of range\"\n");
    ViInt32 code = 99;
    ViChar message[256] = {};
    EXPECT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS) << LastError(vi_).description;
    EXPECT_EQ(code, 0) << "the stray line taken for an instrument error";
    ExpectInStep();
  }
}

// The error query never reads another query's reply as "no error".
TEST_P(StepTest, TheErrorQueryNeverTakesAnotherReplyForNoError) {
  ViInt32 code = 99;
  ViChar message[256] = {};
  Load().SendLineAfterReply(QueryMessage(), "12.345\n");
  ViReal64 v = 0;
  readings_[0].get(vi_, channel_.data(), &v);
  Load().QueueError(legacy_ ? 2 : -222, legacy_ ? "" : "Data out of range");
  ASSERT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS) << LastError(vi_).description;
  EXPECT_EQ(code, legacy_ ? 2 : -222);
  Load().ReplaceReply(1, "12.345\n");
  code = 99;
  EXPECT_LT(quvek_error_query(vi_, &code, message), 0);
  EXPECT_EQ(code, 99);
  ExpectInStep();
  ASSERT_EQ(quvek_error_query(vi_, &code, message), VI_SUCCESS) << LastError(vi_).description;
  EXPECT_EQ(code, 0);
}

// The caller's own "*IDN?" times out and its reply comes late: it is never
// taken for the driver's resync nor for any later reply.
TEST_P(StepTest, ALateReplyToARawIdentificationNeverShiftsTheSession) {
  const std::string identity = Load().Identity() + "\n";
  const std::string query = legacy_ ? "IDN?" : "*IDN?";
  SetDriverTimeout(vi_, 300);
  Load().DelayReply(1, milliseconds(450));
  ViStatus status = VI_SUCCESS;
  RawQuery(query, &status);
  EXPECT_EQ(status, static_cast<ViStatus>(VI_ERROR_TMO));
  SetDriverTimeout(vi_, 2000);
  ExpectInStep();
  EXPECT_EQ(RawQuery(query, &status), identity);
  EXPECT_EQ(status, VI_SUCCESS);
  // The same with several late replies in a row behind it.
  SetDriverTimeout(vi_, 300);
  Load().DelayReplies(1, 3, milliseconds(450));
  RawQuery(query, &status);
  EXPECT_EQ(status, static_cast<ViStatus>(VI_ERROR_TMO));
  for (int round = 0; round < 2; ++round) Round(static_cast<std::size_t>(round));
  SetDriverTimeout(vi_, 2000);
  ExpectInStep();
  EXPECT_EQ(RawQuery(query, &status), identity);
}

// A raw reply read in pieces is no fault; one left unread is never the
// answer to the next query.
TEST_P(StepTest, RawRepliesInPiecesAndUnread) {
  const std::string identity = Load().Identity() + "\n";
  const std::string query = (legacy_ ? "IDN?" : "*IDN?") + std::string("\n");
  std::string text = query;
  ASSERT_EQ(quvek_WriteInstrData(vi_, text.data()), VI_SUCCESS);
  std::string whole;
  for (int i = 0; i < 100 && (whole.empty() || whole.back() != '\n'); ++i) {
    ViChar piece[4] = {};
    ViInt32 got = 0;
    ASSERT_EQ(quvek_ReadInstrData(vi_, 4, piece, &got), VI_SUCCESS);
    whole.append(piece, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(whole, identity);
  ExpectInStep();
  // Asked and never read.
  text = query;
  ASSERT_EQ(quvek_WriteInstrData(vi_, text.data()), VI_SUCCESS);
  ExpectInStep();
}

// Late replies one after another: the calls that meet them fail, none gets
// another's answer.
TEST_P(StepTest, LateRepliesInARowNeverShiftTheSession) {
  SetDriverTimeout(vi_, 300);
  Load().DelayReplies(1, 4, milliseconds(450));
  for (int round = 0; round < 3; ++round) Round(static_cast<std::size_t>(round));
  SetDriverTimeout(vi_, 2000);
  ExpectInStep();
}

// An endless stream: each call that meets it fails within twice its time-out.
TEST_P(StepTest, AnEndlessStreamIsBoundedByTheTimeOut) {
  SetDriverTimeout(vi_, 300);
  Load().StartEndlessStream(QueryMessage(), "1\n");
  ViReal64 v = 0;
  readings_[0].get(vi_, channel_.data(), &v);
  for (std::size_t i = 1; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(readings_[i].get(vi_, channel_.data(), &v), VI_SUCCESS) << readings_[i].name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(2 * 300 + 400)) << readings_[i].name;
  }
  Load().StopEndlessStream();
  SetDriverTimeout(vi_, 2000);
  Round();
  ExpectInStep();
}

// An instrument of a model the driver does not know, opened without the
// identity check, gets back in step after a late reply all the same.
TEST_P(StepTest, ASessionOfAnUnknownModelGetsBackInStep) {
  // A model it cannot name the driver drives with the SCPI commands, which an
  // instrument of the older set does not answer: there is no session to keep.
  if (legacy_) GTEST_SKIP() << "an unknown model of the older set cannot be opened";
  OpenOn("VEK999ZZ", VI_FALSE);
  if (HasFatalFailure()) return;
  SetDriverTimeout(vi_, 300);
  Load().DelayReply(1, milliseconds(450));
  Round();
  Round(1);
  SetDriverTimeout(vi_, 2000);
  ExpectInStep();
}

INSTANTIATE_TEST_SUITE_P(Links, StepTest, ::testing::ValuesIn(kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
