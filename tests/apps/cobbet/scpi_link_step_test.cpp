// The link's replies stay in step with its queries whatever the instrument
// sends: stray lines, replies that do not parse, late replies, a line that
// never ends. After each fault at most the calls that met it fail, and every
// other call reads its own memory's values, never another query's reply.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "cobbet/ComError.h"
#include "cobbet/ScpiErrors.h"
#include "cobbet/Vek.h"
#include "support/LoadFixture.h"

namespace {

using vek::cobbet::CComError;
using vek::cobbet::CScpiException;
using vek::cobbet::CVek;
using vek::cobbet::INSTRUMENTLIMITS;
using vek::cobbet::STOREMEM;
using vek::vekload::VirtualLoad;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Memories 0 to kMemories - 1 each hold values of their own on the load.
constexpr int kMemories = 12;

// What a run of memory reads gave.
struct Reads {
  std::vector<int> failed;   // memories whose read failed
  std::vector<int> wrong;    // memories read with another memory's values
};

struct Transport {
  const char* name;
  bool tcp;
};
constexpr Transport kTransports[] = {{"tcp", true}, {"pty", false}};

// A fault scheduled on the load, and how many reads it may cost.
struct FaultCase {
  const char* name;
  std::function<void(VirtualLoad&)> fault;
  std::size_t failures;
};

class ScpiLinkStep : public vek::test::CobbetLoadTest {
 protected:
  void SetUp() override {
    CobbetLoadTest::SetUp();
    load_.StartPty();
    pty_ = vek::com::Utf8ToUtf16(load_.PtyResource());
    CVek writer;
    ASSERT_NO_THROW(writer.Open(rm_.Get(), resource_));
    for (int i = 0; i < kMemories; ++i) {
      ASSERT_NO_THROW(writer.SelectStoreMemory(i));
      ASSERT_NO_THROW(writer.WriteStoreMemory(vek::test::DistinctMemory(i)));
    }
  }

  std::u16string ResourceOf(const Transport& t) const { return t.tcp ? resource_ : pty_; }

  // Runs `body` on a fresh link over each transport in turn.
  void OnEachTransport(const std::string& what, const std::function<void(CVek&)>& body) {
    for (const Transport& t : kTransports) {
      SCOPED_TRACE(what.empty() ? std::string(t.name) : std::string(t.name) + ": " + what);
      CVek link;
      ASSERT_NO_THROW(link.Open(rm_.Get(), ResourceOf(t)));
      body(link);
    }
  }

  // Each fault scheduled on a fresh link over each transport: the reads that
  // follow stay in step, and the link holds no lock after them.
  void ExpectEachFaultKeptInStep(const std::vector<FaultCase>& cases) {
    for (const FaultCase& c : cases) {
      OnEachTransport(c.name, [&](CVek& link) {
        load_.ClearFaults();
        c.fault(load_);
        ExpectInStep(ReadAll(link), c.failures);
        EXPECT_TRUE(HoldsNoLock(link.Session()));
        load_.ClearFaults();
      });
    }
  }

  // Reads every memory in turn, each a selection and ten queries with its
  // error polls.
  static Reads ReadAll(CVek& link) {
    Reads out;
    for (int i = 0; i < kMemories; ++i) {
      try {
        link.SelectStoreMemory(i);
        STOREMEM record;
        link.ReadStoreMemory(record);
        if (!vek::test::SameMemory(record, vek::test::DistinctMemory(i))) out.wrong.push_back(i);
      } catch (const CComError&) {
        out.failed.push_back(i);
      } catch (const CScpiException&) {
        out.failed.push_back(i);
      }
    }
    return out;
  }

  // No memory read with other values; at most `failures` reads failed, one
  // after the other, and at least eight reads after them came right.
  static void ExpectInStep(const Reads& reads, std::size_t failures) {
    EXPECT_TRUE(reads.wrong.empty()) << "first wrong memory " << reads.wrong.front();
    EXPECT_LE(reads.failed.size(), failures);
    if (!reads.failed.empty()) {
      EXPECT_EQ(reads.failed.back() - reads.failed.front() + 1, static_cast<int>(reads.failed.size()))
          << "failures not in a row";
      EXPECT_LE(reads.failed.back(), kMemories - 9) << "fewer than eight good reads after the failures";
    }
  }

  std::u16string pty_;
};

// Faults that need no waiting: the message numbers count from the first
// selection (1 "BACK:SMEM:NSEL 0", 2 its poll, 3 to 12 the ten queries, 13
// their poll, 14 the next selection ...).
TEST_F(ScpiLinkStep, StrayAndMalformedLinesCostAtMostTheExchangeThatMetThem) {
  ExpectEachFaultKeptInStep({
      // Waiting before an operation's first query goes out: dropped, and
      // never taken as a reply.
      {"stray line after a poll", [](VirtualLoad& l) { l.SendLineAfterReply(2, "#garbage!\n"); }, 0},
      {"stray error entry after a poll", [](VirtualLoad& l) { l.SendLineAfterReply(13, "0,\"No error\"\n"); }, 0},
      {"stray number after a poll", [](VirtualLoad& l) { l.SendLineAfterReply(15, "1\n"); }, 0},
      {"stray half line after a poll", [](VirtualLoad& l) { l.SendLineAfterReply(2, "12.5,3"); }, 0},
      // Waiting in the middle of an operation: the reply before it may have
      // been the stray line, so that operation fails.
      {"stray line after a reply", [](VirtualLoad& l) { l.SendLineAfterReply(4, "#garbage!\n"); }, 1},
      {"stray number after a reply", [](VirtualLoad& l) { l.SendLineAfterReply(8, "1\n"); }, 1},
      {"stray half line after the last reply", [](VirtualLoad& l) { l.SendLineAfterReply(12, "12.5,3"); }, 1},
      // Taken as the reply: its exchange fails, and the true reply after it
      // is dropped.
      {"stray line before a reply", [](VirtualLoad& l) { l.SendLineBeforeReply(5, "#garbage!\n"); }, 1},
      {"stray number before a reply", [](VirtualLoad& l) { l.SendLineBeforeReply(10, "1\n"); }, 1},
      {"stray error entry before a poll reply",
       [](VirtualLoad& l) { l.SendLineBeforeReply(13, "0,\"No error\"\n"); }, 1},
      {"garbage reply", [](VirtualLoad& l) { l.ReplaceReply(7, "#garbage!\n"); }, 1},
      {"number where the poll wants an error entry", [](VirtualLoad& l) { l.ReplaceReply(2, "12.345\n"); }, 1},
      {"one number where ten belong", [](VirtualLoad& l) { l.ReplaceReply(4, "1\n"); }, 1},
      {"reply ending half way", [](VirtualLoad& l) { l.ReplaceReply(8, "0.2500,TRIP,0.5\n"); }, 1},
      // These two meet the first reply: the first poll's.
      {"poll reply cut short", [](VirtualLoad& l) { l.TruncateNextReply(5); }, 1},
      {"poll reply longer than a read", [](VirtualLoad& l) { l.InjectLongReply(1000); }, 1},
  });
}

// Replies that come after the link's time-out (3 s): the query that waited
// for one fails, the link drops it when it comes, and later reads are right.
TEST_F(ScpiLinkStep, LateRepliesAreDroppedAndLaterReadsGetTheirOwn) {
  ExpectEachFaultKeptInStep({
      {"one reply late", [](VirtualLoad& l) { l.DelayReply(5, milliseconds(3400)); }, 1},
      // The second late reply is the resync's own: that try fails too, and
      // the next one must not take the first try's reply for its own.
      {"two late replies in a row", [](VirtualLoad& l) { l.DelayReplies(5, 2, milliseconds(3400)); }, 2},
      {"no reply", [](VirtualLoad& l) { l.InjectNoReply(1); }, 1},
  });
}

// The caller's own query through the raw read and write: when its read times
// out, its reply is not taken by the link's next call when it comes.
TEST_F(ScpiLinkStep, ALateReplyToARawQueryIsNotTakenByTheNextCall) {
  OnEachTransport("", [&](CVek& link) {
    load_.DelayReply(1, milliseconds(3400));
    ASSERT_NO_THROW(link.Write(u"*IDN?\n"));
    try {
      link.Read(256);
      ADD_FAILURE() << "read in time";
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), E_VISA_TMO);
    }
    ExpectInStep(ReadAll(link), 0);
    load_.ClearFaults();
  });
}

// A line that never ends: each call fails within twice the time-out (once to
// get back in step, once for its own exchange), and once it stops the link
// is in step again.
TEST_F(ScpiLinkStep, AnEndlessStreamFailsCallsInBoundedTimeUntilItStops) {
  OnEachTransport("", [&](CVek& link) {
    load_.StartEndlessStream(0, "#stream#");
    for (int i = 0; i < 2; ++i) {
      const auto t0 = Clock::now();
      STOREMEM record;
      EXPECT_THROW(link.ReadStoreMemory(record), CComError);
      EXPECT_LT(Clock::now() - t0, milliseconds(2 * CVek::kIoTimeout + 1000));
    }
    load_.StopEndlessStream();
    ExpectInStep(ReadAll(link), 1);
  });
}

bool SameLimits(const INSTRUMENTLIMITS& a, const INSTRUMENTLIMITS& b) {
  return a.CurrMin == b.CurrMin && a.CurrMax == b.CurrMax && a.PowMin == b.PowMin && a.PowMax == b.PowMax &&
         a.CondMin == b.CondMin && a.CondMax == b.CondMax && a.VoltMin == b.VoltMin && a.VoltMax == b.VoltMax;
}

// Where one number is read, the reply is that number with nothing but blanks
// around it ("12,5" was read as 12 by its leading number); a range is one
// range word. Another reply fails its call, and the next call reads its own.
TEST_F(ScpiLinkStep, NumberRepliesAreOneNumberOrTheCallFails) {
  CVek link;
  ASSERT_NO_THROW(link.Open(rm_.Get(), resource_));
  INSTRUMENTLIMITS truth;
  ASSERT_NO_THROW(link.QueryLimits(truth));
  ASSERT_GT(truth.CurrMax, 0.0);
  const std::string currentMax = load_.Execute("CURR? MAX");
  // The limit queries: 1 "CURR:RANG?", 2 "VOLT:RANG?", 3 "CURR? MIN", 4
  // "CURR? MAX", 5 and 6 power, 7 and 8 conductance, 9 and 10 voltage.
  struct Case {
    const char* name;
    std::size_t message;
    std::string reply;
    bool taken;
  };
  const Case cases[] = {
      {"unit after the number", 4, currentMax + " A\n", false},
      {"decimal comma", 4, "12,5\n", false},
      {"hexadecimal", 4, "0x1A\n", false},
      {"thousands separator", 6, "1,234.5\n", false},
      {"no number", 8, "\n", false},
      {"two numbers", 10, "1.5 2.5\n", false},
      {"two range words", 1, "HIGH,LOW\n", false},
      {"a number for a range", 2, "1\n", false},
      {"blanks around the number", 4, "  " + currentMax + "\t\n", true},
      {"blanks around the range word", 1, " HIGH \n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_.ReplaceReply(c.message, c.reply);
    INSTRUMENTLIMITS got;
    if (c.taken) {
      ASSERT_NO_THROW(link.QueryLimits(got));
      EXPECT_TRUE(SameLimits(got, truth));
      continue;
    }
    try {
      link.QueryLimits(got);
      ADD_FAILURE() << "taken";
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), vek::cobbet::E_VEK_BAD_REPLY);
    }
    ASSERT_NO_THROW(link.QueryLimits(got));
    EXPECT_TRUE(SameLimits(got, truth));
  }

  float current = -1, voltage = -1, power = -1;
  ASSERT_NO_THROW(link.MeasureCurrVoltPow(current, voltage, power));
  load_.ReplaceReply(1, "1.0;2.0;3.0 W\n");
  float c2 = -1, v2 = -1, p2 = -1;
  EXPECT_THROW(link.MeasureCurrVoltPow(c2, v2, p2), CComError);
  ASSERT_NO_THROW(link.MeasureCurrVoltPow(c2, v2, p2));
  EXPECT_EQ(c2, current);
  EXPECT_EQ(v2, voltage);
  EXPECT_EQ(p2, power);
}

}  // namespace
