// Whatever the instrument sends, a call either fails or hands out the answer
// to its own query: stray lines, replies that are garbage or carry trailing
// text, late replies one after another, an endless stream, an error poll
// that reads something else, and instruments of a model the driver does not
// know. After each fault at most the calls that met it fail; every later
// call of a set of attributes with different values returns its own value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ivi/ividriver.h"
#include "support/channel_session.h"
#include "visa/visacom.h"

namespace {

using ::testing::EndsWith;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::test::InstrumentOptions;
using vek::test::VirtualInstrument;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// One attribute read of the channel.
struct Getter {
  const char* name;
  std::function<HRESULT(IQuelmorVekInput*, double*)> get;
  double value = 0;  // its true value on the load
};

std::vector<Getter> AllGetters() {
  auto measure = [](QuelmorVekMeasurementTypeEnum type) {
    return [type](IQuelmorVekInput* in, double* v) { return in->Measure(type, v); };
  };
  return {
      {"CurrentLimit", [](IQuelmorVekInput* in, double* v) { return in->get_CurrentLimit(v); }},
      {"PowerLimit", [](IQuelmorVekInput* in, double* v) { return in->get_PowerLimit(v); }},
      {"VoltageLevel", [](IQuelmorVekInput* in, double* v) { return in->get_VoltageLevel(v); }},
      {"OCP", [](IQuelmorVekInput* in, double* v) { return in->get_OCP(v); }},
      {"OPP", [](IQuelmorVekInput* in, double* v) { return in->get_OPP(v); }},
      {"UVP", [](IQuelmorVekInput* in, double* v) { return in->get_UVP(v); }},
      {"Conductance", [](IQuelmorVekInput* in, double* v) { return in->get_Conductance(v); }},
      {"SlewRate", [](IQuelmorVekInput* in, double* v) { return in->get_SlewRate(v); }},
      {"SoftStartTime", [](IQuelmorVekInput* in, double* v) { return in->get_SoftStartTime(v); }},
      {"TrTf", [](IQuelmorVekInput* in, double* v) { return in->get_TrTf(v); }},
      {"CutoffTimer", [](IQuelmorVekInput* in, double* v) {
         LONG n = 0;
         const HRESULT hr = in->get_CutoffTimer(&n);
         *v = n;
         return hr;
       }},
      {"Measure(voltage)", measure(QuelmorVekMeasurementVoltage)},
      {"Measure(current)", measure(QuelmorVekMeasurementCurrent)},
      {"Measure(power)", measure(QuelmorVekMeasurementPower)},
  };
}

class StepTest : public vek::test::ChannelTest {
 protected:
  // A load of the model on TCP or a pseudo-terminal with settings that all
  // differ, and a driver on it that asks the instrument on every read.
  void OpenOn(const std::string& model, bool serial, bool idQuery = true, const std::string& modelName = "") {
    InstrumentOptions o;
    o.load.model = model;
    o.load.model_name = modelName;
    o.serial = serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    legacy_ = model == "8T";
    Load().Execute(legacy_ ? "PATH 0;ISET 1.5;PSET 20;VSET 7;RSET 4;STARTTIME 5;TRTF 6;LOAD 1"
                           : "CURR 1.5;:POW 20;:VOLT 7;:CURR:PROT 3.25;:POW:PROT 45;:VOLT:PROT:UND 2.5;"
                             ":COND 0.75;:CURR:SLEW 0.125;:FUNC:SST 0.0625;:INP:TIM 33;:INP 1");
    driver_ = CreateDriver();
    ASSERT_TRUE(driver_);
    ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), idQuery, false, u"Cache=false"), S_OK)
        << LastErrorDescription();
    ComPtr<IQuelmorVekInput> input = Channel(driver_.Get(), u"");
    ASSERT_TRUE(input);
    ASSERT_EQ(input.As(&channel_), S_OK);
    // The attributes this model asks the instrument for, each with a value
    // no other has.
    for (Getter& g : AllGetters()) {
      instrument_->ClearTranscript();
      if (FAILED(g.get(channel_.Get(), &g.value)) || instrument_->Transcript().empty()) continue;
      bool unique = true;
      for (const Getter& other : getters_) unique = unique && other.value != g.value;
      if (unique) getters_.push_back(g);
    }
    ASSERT_GE(getters_.size(), 8u);
    instrument_->ClearTranscript();
  }

  // Reads every attribute once, each starting with a different one; a
  // success must carry its own value. Returns how many failed.
  int Round(std::size_t first = 0) {
    int failed = 0;
    for (std::size_t k = 0; k < getters_.size(); ++k) {
      const Getter& g = getters_[(first + k) % getters_.size()];
      double v = -12345;
      const HRESULT hr = g.get(channel_.Get(), &v);
      if (FAILED(hr)) {
        ++failed;
        failures_ += std::string(g.name) + " (" + std::to_string(hr) + "): " + LastErrorDescription() + "\n";
        continue;
      }
      EXPECT_EQ(v, g.value) << g.name << ": another query's answer";
    }
    return failed;
  }

  // After a fault: every later call succeeds with its own value.
  void ExpectInStep() {
    failures_.clear();
    EXPECT_EQ(Round(), 0) << failures_;
    EXPECT_EQ(Round(3), 0) << failures_;
  }

  // Sends a command that the instrument follows with `line` unasked, and
  // waits (bounded) until that line is waiting on the driver's session.
  void StrayLineAfterACommand(const std::string& line) {
    Load().SendLineAfterReply(1, line);
    ASSERT_EQ(channel_->put_CurrentLimit(getters_[0].value), S_OK) << LastErrorDescription();
    WaitForInputWaiting();
  }

  // Waits (bounded) until input is waiting on the driver's session.
  void WaitForInputWaiting() {
    ComPtr<IUnknown> session;
    ASSERT_EQ(driver_->get_VisaSession(session.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IMessageInput> input;
    ASSERT_EQ(session.As(&input), S_OK);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    VARIANT_BOOL waiting = VARIANT_FALSE;
    while (waiting == VARIANT_FALSE && Clock::now() < deadline) {
      ASSERT_EQ(input->InputWaiting(VARIANT_TRUE, &waiting), S_OK);
      if (waiting == VARIANT_FALSE) std::this_thread::yield();
    }
    ASSERT_NE(waiting, VARIANT_FALSE) << "the stray line never came";
  }

  ComPtr<IIviDriverUtility> Utility() {
    ComPtr<IIviDriverUtility> utility;
    EXPECT_EQ(driver_.As(&utility), S_OK);
    return utility;
  }

  // Which message of a call in step is its query: the older set selects the
  // channel first.
  std::size_t QueryMessage() const { return legacy_ ? 2 : 1; }

  bool legacy_ = false;
  std::vector<Getter> getters_;
  std::string failures_;  // the calls that failed in the rounds, for the messages
};

class StepLinkTest : public StepTest, public ::testing::WithParamInterface<vek::test::LoadLink> {
 protected:
  void SetUp() override {
    StepTest::SetUp();
    OpenOn(GetParam().model, GetParam().serial);
  }
};

// A fault injected with the n-th message from now (the faulted call's
// query), and whether that call may fail.
struct LineFault {
  const char* name;
  std::function<void(vek::vekload::VirtualLoad&, std::size_t n)> inject;
  bool call_may_fail;
};

// Lines the instrument sends unasked, and replies that are not what the
// query asked for. Only the call that met the fault may fail, and no call
// ever gets another query's answer.
TEST_P(StepLinkTest, StrayAndMalformedRepliesCostAtMostTheCallThatMetThem) {
  const std::vector<LineFault> faults = {
      {"a stray line after the reply", [](auto& l, std::size_t n) { l.SendLineAfterReply(n, "#garbage!\n"); }, true},
      {"a stray number after the reply", [](auto& l, std::size_t n) { l.SendLineAfterReply(n, "1\n"); }, true},
      {"a stray line with the reply", [](auto& l, std::size_t n) { l.SendLineBeforeReply(n, "#garbage!\n"); }, true},
      {"garbage instead of the reply", [](auto& l, std::size_t n) { l.ReplaceReply(n, "#garbage!\n"); }, true},
      {"decimal comma", [](auto& l, std::size_t n) { l.ReplaceReply(n, "12,5\n"); }, true},
      {"hexadecimal", [](auto& l, std::size_t n) { l.ReplaceReply(n, "0x1A\n"); }, true},
      {"thousands separator", [](auto& l, std::size_t n) { l.ReplaceReply(n, "1,234.5\n"); }, true},
      {"a unit behind the number", [](auto& l, std::size_t n) { l.ReplaceReply(n, "12.5V\n"); }, true},
      {"two numbers", [](auto& l, std::size_t n) { l.ReplaceReply(n, "12.5 13.5\n"); }, true},
      {"a blank reply", [](auto& l, std::size_t n) { (void)n;
         l.TruncateNextReply(0);
       }, true},
      {"a reply that fills the read", [](auto& l, std::size_t n) { l.ReplaceReply(n, std::string(256, '1')); }, true},
      {"a reply longer than the read", [](auto& l, std::size_t n) { (void)n;
         l.InjectLongReply(5000);
       }, true},
  };
  for (const LineFault& f : faults) {
    SCOPED_TRACE(f.name);
    for (std::size_t i = 0; i < getters_.size(); ++i) {
      f.inject(Load(), QueryMessage());
      double v = -12345;
      const HRESULT hr = getters_[i].get(channel_.Get(), &v);
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(v, getters_[i].value) << getters_[i].name;
      } else {
        const std::string description = LastErrorDescription();
        EXPECT_TRUE(f.call_may_fail) << getters_[i].name << ": " << description;
        EXPECT_EQ(hr, E_IVI_UNEXPECTED_RESPONSE) << getters_[i].name << ": " << description;
      }
      failures_.clear();
      EXPECT_EQ(Round(i + 1), 0) << failures_;
    }
  }
}

// A stray line already waiting when a query goes out is never its reply:
// not even a number, nor the identification the resync looks for.
TEST_P(StepLinkTest, AStrayLineWaitingBeforeAQueryIsNeverItsReply) {
  const std::vector<std::string> lines = {"#garbage!\n", "1\n", Load().Identity() + "\n", std::string(5000, 'W') + "\n"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 20));
    StrayLineAfterACommand(line);
    if (HasFatalFailure()) return;
    ExpectInStep();
  }
}

// A stray line in the same write as the resync's own reply, or right behind
// it in a write of its own: the query after the resync never takes it. (A
// line that comes only after the query went out cannot be told from its
// reply; behind the sync reply it is here waiting for, before the query.)
TEST_P(StepLinkTest, AStrayLineWithTheResyncsReplyIsNeverTheNextReply) {
  for (const bool behind : {false, true}) {
    const std::string place = behind ? "behind the sync reply" : "with the sync reply";
    for (std::size_t i = 0; i < getters_.size(); ++i) {
      const Getter& faulted = getters_[i];
      const Getter& next = getters_[(i + 1) % getters_.size()];
      SCOPED_TRACE(place + ", then " + next.name);
      // A reply of the wrong shape puts the session out of step.
      Load().ReplaceReply(QueryMessage(), "#garbage!\n");
      double v = -12345;
      EXPECT_EQ(faulted.get(channel_.Get(), &v), E_IVI_UNEXPECTED_RESPONSE) << faulted.name;
      // The next call gets back in step first: its sync query is the next message.
      if (behind) {
        Load().SendLineBehindReply(1, "99.5\n");
        ASSERT_EQ(channel_->put_CurrentLimit(getters_[0].value), S_OK) << LastErrorDescription();
        WaitForInputWaiting();
        if (HasFatalFailure()) return;
      } else {
        Load().SendLineAfterReply(1, "99.5\n");
      }
      v = -12345;
      const HRESULT hr = next.get(channel_.Get(), &v);
      EXPECT_EQ(hr, S_OK) << LastErrorDescription();
      if (SUCCEEDED(hr)) {
        EXPECT_EQ(v, next.value) << "another line's value";
      }
      ExpectInStep();
    }
    // A call whose first message is its query: the error query.
    if (behind) continue;
    SCOPED_TRACE(place + ", then the error query");
    Load().ReplaceReply(QueryMessage(), "#garbage!\n");
    double v = -12345;
    EXPECT_EQ(getters_[0].get(channel_.Get(), &v), E_IVI_UNEXPECTED_RESPONSE);
    Load().SendLineAfterReply(1, legacy_ ? "24\n" : "-222,\"Data out of range\"\n");
    LONG code = 99;
    Bstr message;
    EXPECT_EQ(Utility()->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
    EXPECT_EQ(code, 0) << "the stray line taken for an instrument error";
    ExpectInStep();
  }
}

// The error poll reads something that is not an error entry: it fails rather
// than saying "no error", and later calls get their own answers.
TEST_P(StepLinkTest, AnErrorPollThatReadsSomethingElseFails) {
  auto utility = Utility();
  for (const char* reply : {"12.345\n", "#garbage!\n", "1,234.5\n", "-222\n"}) {
    SCOPED_TRACE(reply);
    if (legacy_ && std::string(reply) == "-222\n") continue;  // a plain number is the older set's entry
    Load().ReplaceReply(1, reply);  // the error query selects no channel
    LONG code = 99;
    Bstr message;
    EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), E_IVI_UNEXPECTED_RESPONSE);
    EXPECT_EQ(code, 99);
    ExpectInStep();
    EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
    EXPECT_EQ(code, 0);
  }
  // A stray line waits in front of the poll's own reply.
  StrayLineAfterACommand("12.345\n");
  if (HasFatalFailure()) return;
  LONG code = 99;
  Bstr message;
  EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
  EXPECT_EQ(code, 0);
  ExpectInStep();
}

// Several replies in a row come later than the time-out: the calls that
// meet them fail, none gets another's answer, and the session is back in
// step once the instrument answers in time again.
TEST_P(StepLinkTest, LateRepliesInARowNeverShiftTheSession) {
  SetTimeout(300);
  Load().DelayReplies(1, 4, milliseconds(450));
  int failed = 0;
  for (int round = 0; round < 3; ++round) failed += Round(static_cast<std::size_t>(round));
  EXPECT_GE(failed, 1);
  ExpectInStep();
}

// An endless stream: the call that meets it fails within twice its
// time-out, and once the stream stops the session gets back in step.
TEST_P(StepLinkTest, AnEndlessStreamIsBoundedByTheTimeOut) {
  SetTimeout(300);
  Load().StartEndlessStream(1, "1\n");
  double v = 0;
  getters_[0].get(channel_.Get(), &v);
  for (int i = 1; i < 3; ++i) {
    const auto start = Clock::now();
    EXPECT_TRUE(FAILED(getters_[i].get(channel_.Get(), &v))) << getters_[i].name;
    EXPECT_LT(Clock::now() - start, milliseconds(2 * 300 + 400)) << getters_[i].name;
  }
  Load().StopEndlessStream();
  SetTimeout(2000);
  Round();
  ExpectInStep();
}

INSTANTIATE_TEST_SUITE_P(Links, StepLinkTest, ::testing::ValuesIn(vek::test::kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

// An instrument whose model the driver does not know, opened without the
// identity check: a late reply still never shifts its session.
TEST_F(StepTest, ASessionOfAnUnknownModelGetsBackInStep) {
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "socket");
    OpenOn("6TA", serial, false, "VEK999ZZ");
    SetTimeout(300);
    Load().DelayReply(1, milliseconds(450));
    Round();
    Round(1);
    ExpectInStep();
    channel_ = nullptr;
    driver_->Close();
    driver_ = nullptr;
    getters_.clear();
  }
}

}  // namespace

namespace {

// The frame's serial link is drained as part of its reset: lines still
// queued behind the drain's reply are the drain's business, not a fault.
TEST_F(StepTest, TheFramesSerialDrainToleratesWhatFollowsIt) {
  InstrumentOptions o;
  o.load.model = "VEK-Y";
  o.serial = true;
  instrument_ = std::make_unique<VirtualInstrument>(o);
  driver_ = CreateDriver();
  ASSERT_TRUE(driver_);
  ASSERT_EQ(Init(driver_.Get(), instrument_->WideResource(), true, false), S_OK) << LastErrorDescription();
  ComPtr<IIviDriverUtility> utility;
  ASSERT_EQ(driver_.As(&utility), S_OK);
  // "*RST", then the drain's "SYST:VERS?", whose reply has a line behind it.
  Load().SendLineAfterReply(2, "#queued\n");
  EXPECT_EQ(utility->Reset(), S_OK) << LastErrorDescription();
  const std::vector<std::string> sent = instrument_->Transcript();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "SYST:VERS?"), sent.end());
  LONG code = 99;
  Bstr message;
  EXPECT_EQ(utility->ErrorQuery(&code, message.GetAddressOf()), S_OK) << LastErrorDescription();
  EXPECT_EQ(code, 0);
}

}  // namespace
