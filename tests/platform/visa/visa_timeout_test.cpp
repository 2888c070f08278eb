// How long a read waits: a session's own time-out, counted from the start of
// the read, whatever other sessions on the line set and however the reply
// comes. A time-out is the least a read waits; these tests also bound the
// most, loosely enough for a busy machine. Where a few milliseconds matter,
// the quickest of several tries is bounded: scheduling delays only lengthen
// a try, while a wait the library itself stretches lengthens every one.
#include <algorithm>
#include <chrono>

#include "vekload/virtual_load.h"
#include "visa_fixture.h"

namespace vek::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Transport {
  const char* name;
  bool tcp;
};
constexpr Transport kTransports[] = {{"tcp", true}, {"pty", false}};

class VisaTimeOut : public VisaTest {
 protected:
  static std::string Start(vekload::VirtualLoad& load, bool tcp) {
    if (tcp) {
      load.StartTcp();
      return load.TcpResource();
    }
    load.StartPty();
    return load.PtyResource();
  }

  // A query whose reply the load leaves out: how long its read waited before
  // it failed (with E_VISA_TMO).
  static Clock::duration UnansweredWait(vekload::VirtualLoad& load, IMessage* m) {
    load.InjectNoReply(1);
    EXPECT_EQ(Write(m, "*IDN?\n"), S_OK);
    HRESULT hr = S_OK;
    const auto t0 = Clock::now();
    Read(m, 256, &hr);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(hr, E_VISA_TMO);
    return waited;
  }
};

// Short time-outs are kept to a few milliseconds, long ones too; 0 takes
// only what is there. (A socket's own receive time-out, counted in clock
// ticks, made 1 ms last 8 to 12.)
TEST_F(VisaTimeOut, UnansweredReadsEndAtTheirTimeOut) {
  struct Case {
    LONG timeout;
    int tries;
    milliseconds most;  // the quickest try ends within this
  };
  const Case cases[] = {
      {0, 5, milliseconds(5)},
      {1, 5, milliseconds(5)},
      {50, 5, milliseconds(55)},
      {2000, 1, milliseconds(2400)},
  };
  for (const Transport& t : kTransports) {
    SCOPED_TRACE(t.name);
    vekload::VirtualLoad load;
    auto m = Open(Start(load, t.tcp));
    ASSERT_TRUE(m);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.timeout);
      ASSERT_EQ(m->put_Timeout(c.timeout), S_OK);
      Clock::duration quickest = Clock::duration::max();
      for (int i = 0; i < c.tries; ++i) {
        const Clock::duration waited = UnansweredWait(load, m.Get());
        EXPECT_GE(waited, milliseconds(c.timeout));
        quickest = std::min(quickest, waited);
      }
      EXPECT_LE(quickest, c.most) << std::chrono::duration<double, std::milli>(quickest).count() << " ms";
      // The session goes on: the next query gets its own reply.
      ASSERT_EQ(m->put_Timeout(2000), S_OK);
      EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
    }
  }
}

// A reply that stops half way: the read still ends at its time-out from the
// read's start, not a time-out after the half came (2 s took 3.9 s).
TEST_F(VisaTimeOut, ReplyStallingHalfWayEndsAtTheTimeOut) {
  constexpr LONG kTimeout = 2000;
  for (const Transport& t : kTransports) {
    SCOPED_TRACE(t.name);
    vekload::VirtualLoad load;
    auto m = Open(Start(load, t.tcp));
    ASSERT_TRUE(m);
    ASSERT_EQ(m->put_Timeout(kTimeout), S_OK);
    load.ReplaceNextReply("QUELMOR,VEK5");  // no line end: the rest never comes
    load.DelayReply(1, milliseconds(1500));
    ASSERT_EQ(Write(m.Get(), "*IDN?\n"), S_OK);
    HRESULT hr = S_OK;
    const auto t0 = Clock::now();
    Read(m.Get(), 256, &hr);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(hr, E_VISA_TMO);
    EXPECT_GE(waited, milliseconds(kTimeout));
    EXPECT_LT(waited, milliseconds(kTimeout + 600));
    // The half was dropped with the failed read; the next reply comes whole.
    EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
  }
}

// A serial line's settings are shared by every descriptor on it: whatever
// another session sets, this one's reads keep its own time-out (a 150 ms
// session waited 27 s beside one of 30 s).
TEST_F(VisaTimeOut, SessionsOnOneSerialLineKeepTheirOwnTimeOuts) {
  struct Case {
    LONG first;   // set first, on the session that then reads
    LONG second;  // set afterwards, on the other session
  };
  const Case cases[] = {{150, 30000}, {300, -1}, {250, 0}, {200, 100}};
  vekload::VirtualLoad load;
  const std::string resource = Start(load, false);
  auto reader = Open(resource);
  auto other = Open(resource);
  ASSERT_TRUE(reader && other);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " beside " << c.second);
    ASSERT_EQ(reader->put_Timeout(c.first), S_OK);
    ASSERT_EQ(other->put_Timeout(c.second), S_OK);
    const Clock::duration waited = UnansweredWait(load, reader.Get());
    EXPECT_GE(waited, milliseconds(c.first));
    EXPECT_LT(waited, milliseconds(c.first + 1000));
    // And the other session keeps its own, where it can be waited for.
    if (c.second > 0 && c.second < 1000) {
      const Clock::duration other_waited = UnansweredWait(load, other.Get());
      EXPECT_GE(other_waited, milliseconds(c.second));
      EXPECT_LT(other_waited, milliseconds(c.second + 1000));
    }
  }
}

}  // namespace
}  // namespace vek::test
