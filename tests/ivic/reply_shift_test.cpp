// What no link can tell: a line the instrument sends after a query went out
// and before its reply looks like the reply. While calls follow each other
// faster than the instrument answers, each later call then takes the reply
// of the one before; the first pause, in which the late reply arrives before
// the next query goes out, ends it, and so does a query whose reply has
// another shape. These tests pin that end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "com/comptr.h"
#include "ivi/ivisession.h"
#include "quelmorvek/quelmorvek.h"
#include "session_data.h"
#include "support/driver_timeout.h"
#include "support/ivic_fixture.h"
#include "visa/visacom.h"

namespace {

using namespace vek::test;
using std::chrono::milliseconds;

// Late enough that a call always comes before the reply of the one before.
constexpr milliseconds kReplyDelay{60};
constexpr int kFastCalls = 6;
constexpr const char* kStray = "99.5\n";
constexpr ViReal64 kStrayValue = 99.5;

struct Reading {
  ViAttr attribute;
  ViReal64 value;
};

class ReplyShiftTest : public IvicTest, public ::testing::WithParamInterface<LoadLink> {
 protected:
  void SetUp() override {
    IvicTest::SetUp();
    legacy_ = std::string(GetParam().model) == "8T";
    InstrumentOptions o;
    o.load.model = GetParam().model;
    o.serial = GetParam().serial;
    instrument_ = std::make_unique<VirtualInstrument>(o);
    Load().Execute(legacy_ ? "PATH 0;ISET 1.5;VSET 7;PSET 20" : "CURR 1.5;:VOLT 7;:POW 20");
    std::string resource = Resource();
    char options[] = "Cache=false";
    ASSERT_EQ(quvek_InitWithOptions(resource.data(), VI_TRUE, VI_FALSE, options, &vi_), VI_SUCCESS)
        << LastError(0).description;
    SetDriverTimeout(vi_, 2000);
  }

  // The message of a call that is its query (the older set selects the
  // channel first, with no reply).
  std::size_t QueryMessage() const { return legacy_ ? 2 : 1; }

  ViStatus Get(const Reading& r, ViReal64* value) {
    char channel[] = "";
    return quvek_GetAttributeViReal64(vi_, channel, r.attribute, value);
  }

  // Waits, bounded, until the late reply of the last call has arrived: the
  // pause in which the session can see that input is waiting.
  bool AwaitWaitingInput(milliseconds limit) {
    ViAddr data = nullptr;
    if (IviSession_GetDataPtr(vi_, &data) != VI_SUCCESS) return false;
    vek::com::ComPtr<IQuelmorVek> root;
    if (static_cast<quvek::SessionData*>(data)->driver.As(&root) != S_OK) return false;
    vek::com::ComPtr<IUnknown> visa;
    if (root->get_VisaSession(visa.ReleaseAndGetAddressOf()) != S_OK) return false;
    vek::com::ComPtr<IMessageInput> input;
    if (visa.As(&input) != S_OK) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      VARIANT_BOOL waiting = VARIANT_FALSE;
      if (SUCCEEDED(input->InputWaiting(VARIANT_TRUE, &waiting)) && waiting != VARIANT_FALSE) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
  }

  // The calls after the shift: each returns its own value.
  void ExpectOwnValues(const std::vector<Reading>& readings, int rounds) {
    for (int i = 0; i < rounds * static_cast<int>(readings.size()); ++i) {
      const Reading& r = readings[static_cast<std::size_t>(i) % readings.size()];
      ViReal64 v = -1;
      EXPECT_EQ(Get(r, &v), VI_SUCCESS) << "call " << i << ": " << LastError(vi_).description;
      EXPECT_EQ(v, r.value) << "call " << i;
    }
  }

  bool legacy_ = false;
};

TEST_P(ReplyShiftTest, TheShiftEndsAtTheFirstPause) {
  const std::vector<Reading> readings = {
      {QUVEK_ATTR_CURRENT_LIMIT, 1.5}, {QUVEK_ATTR_VOLTAGE_LEVEL, 7.0}, {QUVEK_ATTR_POWER_LIMIT, 20.0}};
  Load().SendLineAheadOfReply(QueryMessage(), kStray);
  Load().DelayReplies(1, kFastCalls, kReplyDelay);
  // Calls in a row, each before the reply of the one before has come: the
  // first takes the stray line, each later one its predecessor's reply. A
  // call the machine held up past a reply finds that reply waiting and gets
  // back in step; none returns a value that is neither.
  ViReal64 previous = kStrayValue;
  int shifted = 0;
  for (int i = 0; i < kFastCalls; ++i) {
    const Reading& r = readings[static_cast<std::size_t>(i) % readings.size()];
    ViReal64 v = -1;
    if (Get(r, &v) == VI_SUCCESS) {
      EXPECT_TRUE(v == previous || v == r.value) << "call " << i << ": " << v;
      if (v == previous) ++shifted;
    }
    previous = r.value;
  }
  EXPECT_GT(shifted, 0) << "the stray line was taken for a reply";
  // The pause: the last late reply arrives before anything else is asked.
  if (shifted == kFastCalls) {
    EXPECT_TRUE(AwaitWaitingInput(milliseconds(5000)));
  }
  ExpectOwnValues(readings, 2);
}

// A query whose reply has another shape (a list of words and numbers, not
// one number) cannot use the reply it takes: that one call fails, and the
// session gets back in step without a pause.
TEST_P(ReplyShiftTest, AQueryOfAnotherShapeEndsTheShift) {
  const std::vector<Reading> readings = {{QUVEK_ATTR_CURRENT_LIMIT, 1.5}, {QUVEK_ATTR_VOLTAGE_LEVEL, 7.0}};
  Load().SendLineAheadOfReply(QueryMessage(), kStray);
  Load().DelayReplies(1, 2, kReplyDelay);
  ViReal64 v = -1;
  if (Get(readings[0], &v) == VI_SUCCESS) {
    EXPECT_TRUE(v == kStrayValue || v == readings[0].value) << v;
  }
  ViInt32 state = 0, program = 0, step = 0, loop = 0;
  ViReal64 elapsed = 0;
  char channel[] = "";
  EXPECT_NE(quvek_QueryProgramExecutionState(vi_, channel, &state, &program, &step, &loop, &elapsed), VI_SUCCESS);
  // At once: the reply of the query of another shape is still on its way.
  ExpectOwnValues(readings, 2);
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyShiftTest, ::testing::ValuesIn(kBothSetsOnBothLinks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
