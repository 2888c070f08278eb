// The scheduled faults over both transports: lines the client did not ask
// for, replies replaced by garbage, late replies in a row, an endless
// stream and a model name no driver knows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "line_client.h"
#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

using std::chrono::milliseconds;
using test::LineClient;

constexpr const char* kIdn = "QUELMOR,VEK506TA,QV000001,1.09\n";

enum class Transport { kTcp, kPty };

LineClient Connect(VirtualLoad& load, Transport t) {
  return t == Transport::kTcp ? LineClient::Tcp(load.StartTcp()) : LineClient::Pty(load.StartPty());
}

const char* Name(Transport t) { return t == Transport::kTcp ? "tcp" : "pty"; }

// Runs `body` on a fresh load with a client connected over each transport.
void OnEachTransport(const std::string& what, const std::function<void(VirtualLoad&, LineClient&)>& body) {
  for (Transport t : {Transport::kTcp, Transport::kPty}) {
    SCOPED_TRACE(what.empty() ? std::string(Name(t)) : std::string(Name(t)) + ": " + what);
    VirtualLoad load;
    LineClient client = Connect(load, t);
    ASSERT_TRUE(client.ok());
    body(load, client);
  }
}

struct LineCase {
  const char* name;
  std::function<void(VirtualLoad&)> inject;
  std::vector<std::string> lines;  // what the client reads, in order
  std::size_t waiting_after = 0;   // this many lines are read, the next is already there
};

TEST(VekloadScheduledLines, ArriveWhereTheyWereScheduled) {
  // Three messages: a command without a reply, then two queries.
  const std::string messages = "CURR 1.5\n*IDN?\nCURR?\n";
  const std::vector<LineCase> cases = {
      {"after a reply", [](VirtualLoad& l) { l.SendLineAfterReply(2, "#garbage!\n"); },
       {kIdn, "#garbage!\n", "1.50000\n"}, 1},
      {"before a reply", [](VirtualLoad& l) { l.SendLineBeforeReply(2, "1\n"); }, {"1\n", kIdn, "1.50000\n"}, 1},
      {"with a command", [](VirtualLoad& l) { l.SendLineAfterReply(1, "X\n"); }, {"X\n", kIdn, "1.50000\n"}},
      {"behind a reply", [](VirtualLoad& l) { l.SendLineBehindReply(2, "B\n"); }, {kIdn, "B\n", "1.50000\n"}},
      {"behind a command", [](VirtualLoad& l) { l.SendLineBehindReply(1, "X\n"); }, {"X\n", kIdn, "1.50000\n"}},
      {"reply replaced", [](VirtualLoad& l) { l.ReplaceReply(3, "#%@\n"); }, {kIdn, "#%@\n"}},
      {"several", [](VirtualLoad& l) {
         l.SendLineAfterReply(2, "A\n");
         l.SendLineBeforeReply(3, "B\n");
         l.SendLineAfterReply(3, "C\n");
       },
       {kIdn, "A\n", "B\n", "1.50000\n", "C\n"}, 1},
  };
  for (const LineCase& c : cases) {
    OnEachTransport(c.name, [&](VirtualLoad& load, LineClient& client) {
      c.inject(load);
      ASSERT_TRUE(client.Send(messages));
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        // A line sent in the same write as the one before is there at once.
        const milliseconds wait = i > 0 && i == c.waiting_after ? milliseconds(0) : milliseconds(2000);
        EXPECT_EQ(client.ReadLine(wait), c.lines[i]) << "line " << i;
      }
      EXPECT_FALSE(client.ReadLine(milliseconds(100))) << "nothing more";
      // Scheduled once: the same messages again are answered plainly.
      ASSERT_TRUE(client.Send(messages));
      EXPECT_EQ(client.ReadLine(), kIdn);
      EXPECT_EQ(client.ReadLine(), "1.50000\n");
    });
  }
}

TEST(VekloadLateReplies, SeveralRepliesInARowComeLate) {
  OnEachTransport("", [](VirtualLoad& load, LineClient& c) {
    load.DelayReplies(1, 3, milliseconds(400));
    const auto start = std::chrono::steady_clock::now();
    // The command in between has no reply and does not use up a late one.
    ASSERT_TRUE(c.Send("*IDN?\nCURR 2\nCURR?\n*OPC?\n*IDN?\n"));
    for (const char* expected : {kIdn, "2.00000\n", "1\n"}) {
      EXPECT_FALSE(c.ReadLine(milliseconds(150))) << "held back: " << expected;
      EXPECT_EQ(c.ReadLine(), expected);
    }
    EXPECT_EQ(c.ReadLine(), kIdn);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(1200));
  });
}

// A line ahead of a late reply: there while the reply is still held back.
TEST(VekloadLateReplies, ALineAheadOfALateReplyComesAtOnce) {
  OnEachTransport("", [](VirtualLoad& load, LineClient& c) {
    load.DelayReply(1, milliseconds(400));
    load.SendLineAheadOfReply(1, "99.5\n");
    ASSERT_TRUE(c.Send("CURR?\n"));
    EXPECT_EQ(c.ReadLine(), "99.5\n");
    EXPECT_FALSE(c.ReadLine(milliseconds(150))) << "the reply is held back";
    EXPECT_EQ(c.ReadLine(), "0.00000\n");
  });
}

// Reads lines until `want` comes; false when it does not within `limit` lines.
bool ReadUntil(LineClient& c, const std::string& want, int limit) {
  for (int i = 0; i < limit; ++i) {
    const auto line = c.ReadLine();
    if (!line) return false;
    if (*line == want) return true;
  }
  return false;
}

TEST(VekloadEndlessStream, StreamsUntilStoppedAndStillAnswers) {
  OnEachTransport("", [](VirtualLoad& load, LineClient& c) {
    load.StartEndlessStream(1, "1\n");
    ASSERT_TRUE(c.Send("*IDN?\n"));
    EXPECT_EQ(c.ReadLine(), kIdn);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(c.ReadLine(), "1\n") << "unit " << i;
    // Messages are still read and answered in the middle of the stream.
    ASSERT_TRUE(c.Send("CURR?\n"));
    EXPECT_TRUE(ReadUntil(c, "0.00000\n", 100000));
    load.StopEndlessStream();
    // What was under way drains as whole units, then the line is quiet.
    for (int i = 0; i < 100000; ++i) {
      const auto line = c.ReadLine(milliseconds(200));
      if (!line) break;
      ASSERT_EQ(*line, "1\n");
    }
    ASSERT_TRUE(c.Send("*IDN?\n"));
    EXPECT_EQ(c.ReadLine(), kIdn);
  });
}

TEST(VekloadEndlessStream, StartsAtOnceWithoutAMessage) {
  VirtualLoad load;
  LineClient c = LineClient::Tcp(load.StartTcp());
  load.StartEndlessStream(0, "#stream\n");
  for (int i = 0; i < 100; ++i) ASSERT_EQ(c.ReadLine(), "#stream\n");
  load.ClearFaults();
}

TEST(VekloadIdentity, ModelNameNoDriverKnows) {
  VirtualLoad scpi;
  scpi.SetModelName("VEK999ZZ");
  EXPECT_EQ(scpi.Execute("*IDN?"), "QUELMOR,VEK999ZZ,QV000001,1.09");
  scpi.SetModelName("");
  EXPECT_EQ(scpi.Execute("*IDN?"), "QUELMOR,VEK506TA,QV000001,1.09");

  VirtualLoad legacy(LoadConfig{.model = "8T"});
  legacy.SetModelName("VEK999ZZ");
  EXPECT_EQ(legacy.Execute("IDN?"), "VEK999ZZ VER1.09");
}

}  // namespace
}  // namespace vek::vekload
