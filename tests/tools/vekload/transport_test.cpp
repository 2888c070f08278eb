// The load on the wire: TCP and pty clients, message framing, the
// transcript, injected faults and the one-client rule.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "line_client.h"
#include "vekload/virtual_load.h"

namespace vek::vekload {
namespace {

using std::chrono::milliseconds;
using test::LineClient;

// Runs a VirtualLoad behind a real TCP socket or pseudo-terminal and talks to it with LineClient,
// checking replies, the transcript and timing. Tests set up faults on the load before sending the
// message they should hit, then read from the client side. Since the load works on its own
// threads, a test must first read a reply, see the connection end or wait for the transcript
// before it inspects state. Expected replies such as this one include the final LF because
// ReadLine keeps it.
constexpr const char* kIdn = "QUELMOR,VEK506TA,QV000001,1.09\n";

// Starts a fresh load on a free port for each test. Clients are locals of the test body, so they
// are gone before the load is destroyed.
class VekloadTcp : public ::testing::Test {
 protected:
  void SetUp() override { port_ = load_.StartTcp(); }
  LineClient Connect() {
    LineClient c = LineClient::Tcp(port_);
    // EXPECT is used because the ASSERT macros need a function returning void; a client that
    // failed to connect is still returned.
    EXPECT_TRUE(c.ok());
    return c;
  }
  VirtualLoad load_;
  uint16_t port_ = 0;
};

TEST_F(VekloadTcp, AnswersIdentificationAndReportsItsResource) {
  ASSERT_NE(port_, 0);
  EXPECT_EQ(load_.TcpResource(), "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET");
  LineClient c = Connect();
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
}

TEST_F(VekloadTcp, TranscriptHoldsEachLineExactlyAsReceived) {
  LineClient c = Connect();
  // CR LF, an empty line, blanks kept, two messages in one write and one
  // message split over two writes.
  ASSERT_TRUE(c.Send("*IDN?\r\n\n  CURR 1.5 ;:INP 1\nCURR?\nMEAS:"));
  // Only two replies follow this write: the empty line and the settings line produce none, and the
  // unfinished MEAS: waits for its terminator.
  EXPECT_EQ(c.ReadLine(), kIdn);
  EXPECT_EQ(c.ReadLine(), "1.50000\n");
  ASSERT_TRUE(c.Send("CURR?\n"));
  // This answers the joined MEAS:CURR?, which reads the set 1.5 A because INP 1 switched the input
  // on.
  EXPECT_EQ(c.ReadLine(), "1.50000\n");
  EXPECT_EQ(load_.Transcript(),
            (std::vector<std::string>{"*IDN?", "", "  CURR 1.5 ;:INP 1", "CURR?", "MEAS:CURR?"}));
  load_.ClearTranscript();
  EXPECT_TRUE(load_.Transcript().empty());
}

TEST_F(VekloadTcp, NoReplyMakesTheClientTimeOut) {
  LineClient c = Connect();
  load_.InjectNoReply(1);
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_FALSE(c.ReadLine(milliseconds(300)));
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
  // The message whose reply was withheld is recorded as well, so both queries count.
  EXPECT_EQ(load_.Transcript().size(), 2u);
}

TEST_F(VekloadTcp, DropClosesTheConnectionAndTheNextClientIsServed) {
  LineClient c = Connect();
  load_.DropAfterNextMessage();
  ASSERT_TRUE(c.Send("CURR 2\n"));
  // Seeing the end first makes sure the message has been handled before the state is read.
  EXPECT_TRUE(c.SeesEnd());
  // The message before the drop still took effect and was recorded.
  EXPECT_EQ(load_.Channel(1).current, 2.0);
  EXPECT_EQ(load_.Transcript(), std::vector<std::string>{"CURR 2"});

  LineClient next = Connect();
  ASSERT_TRUE(next.Send("*IDN?\n"));
  EXPECT_EQ(next.ReadLine(), kIdn);
}

struct ReplyFault {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*inject)(VirtualLoad&);
  std::string expected;
  friend void PrintTo(const ReplyFault& c, std::ostream* os) { *os << c.name; }
};

class VekloadReplyFaults : public ::testing::TestWithParam<ReplyFault> {};

TEST_P(VekloadReplyFaults, NextReplyOnlyIsAltered) {
  VirtualLoad load;
  LineClient c = LineClient::Tcp(load.StartTcp());
  GetParam().inject(load);
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), GetParam().expected);
  // The second, identical query shows that the fault was used up by one reply.
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
}

// Short keeps 8 characters, exactly the maker and its comma, and then the LF. Long comes to 100000
// bytes in total: 30 of identification, 99969 of padding and the LF. ForeignMaker changes the
// maker and sets it back, so its first reply is already the normal one.
INSTANTIATE_TEST_SUITE_P(
    Faults, VekloadReplyFaults,
    ::testing::Values(
        ReplyFault{"Malformed", [](VirtualLoad& l) { l.InjectMalformedReply(); }, "#%@MALFORMED\n"},
        ReplyFault{"Replaced", [](VirtualLoad& l) { l.ReplaceNextReply("A,B,C\n"); }, "A,B,C\n"},
        ReplyFault{"Short", [](VirtualLoad& l) { l.TruncateNextReply(8); }, "QUELMOR,\n"},
        ReplyFault{"Long", [](VirtualLoad& l) { l.InjectLongReply(100000); },
                   std::string("QUELMOR,VEK506TA,QV000001,1.09") + std::string(100000 - 31, 'X') + "\n"},
        ReplyFault{"ForeignMaker", [](VirtualLoad& l) { l.SetMaker("ACME"); l.SetMaker("QUELMOR"); }, kIdn}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply to the second message comes late and the third waits behind it,
// over either transport.
void ExpectDelayedSecondReply(VirtualLoad& load, LineClient& c) {
  // Counting starts at this call, so the delay must be set before the three messages are sent for
  // 2 to mean CURR?.
  load.DelayReply(2, milliseconds(400));
  ASSERT_TRUE(c.Send("*IDN?\nCURR?\n*OPC?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
  // The 150 ms wait ends well inside the 400 ms delay; the next read then picks up the late reply.
  EXPECT_FALSE(c.ReadLine(milliseconds(150))) << "the second reply is held back";
  EXPECT_EQ(c.ReadLine(), "0.00000\n");
  EXPECT_EQ(c.ReadLine(), "1\n");
}

TEST_F(VekloadTcp, DelayedReplyHoldsBackTheMessagesAfterIt) {
  LineClient c = Connect();
  ExpectDelayedSecondReply(load_, c);
}

TEST(VekloadPty, DelayedReplyHoldsBackTheMessagesAfterIt) {
  VirtualLoad load;
  LineClient c = LineClient::Pty(load.StartPty());
  ASSERT_TRUE(c.ok());
  ExpectDelayedSecondReply(load, c);
}

TEST(VekloadLifecycle, StopDoesNotWaitForADelayedReply) {
  auto load = std::make_unique<VirtualLoad>();
  LineClient c = LineClient::Tcp(load->StartTcp());
  load->DelayReply(1, std::chrono::seconds(60));
  ASSERT_TRUE(c.Send("*IDN?\n"));
  // Without this wait the load could be destroyed before the message arrived, and no delayed reply
  // would be pending.
  ASSERT_TRUE(load->WaitForTranscript(1, milliseconds(2000)));
  const auto start = std::chrono::steady_clock::now();
  // Destroying the load stops and joins its threads, so the time measured here would approach 60
  // seconds if the delay were slept out.
  load.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(VekloadTcp, QueuedErrorIsReportedToTheClient) {
  // The error is queued before any client connects, since the queue belongs to the instrument and
  // not to a connection.
  load_.QueueError(-222, "Data out of range");
  LineClient c = Connect();
  ASSERT_TRUE(c.Send("SYST:ERR?\nSYST:ERR?\n"));
  EXPECT_EQ(c.ReadLine(), "-222,\"Data out of range\"\n");
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"\n");
}

TEST_F(VekloadTcp, SecondClientWaitsForTheFirst) {
  LineClient first = Connect();
  ASSERT_TRUE(first.Send("*IDN?\n"));
  // A completed exchange proves that the first client holds the only slot before the second one
  // connects.
  ASSERT_EQ(first.ReadLine(), kIdn);

  LineClient second = Connect();
  // Connecting and sending succeed although nobody serves this client yet; the message stays
  // buffered and is answered once the first client closes.
  ASSERT_TRUE(second.Send("CURR?\n"));
  EXPECT_FALSE(second.ReadLine(milliseconds(200)));
  first.Close();
  EXPECT_EQ(second.ReadLine(), "0.00000\n");
}

TEST_F(VekloadTcp, OverlongMessageIsDroppedWithAnError) {
  LineClient c = Connect();
  const std::string huge(2 * 1024 * 1024, 'A');
  ASSERT_TRUE(c.Send(huge + "\n*IDN?\n"));
  // The first reply belongs to *IDN?, so the 2 MiB line produced none and reading resumed cleanly
  // after its LF.
  EXPECT_EQ(c.ReadLine(milliseconds(5000)), kIdn);
  ASSERT_TRUE(c.Send("SYST:ERR?\n"));
  EXPECT_EQ(c.ReadLine(), "-223,\"Too much data\"\n");
}

TEST(VekloadLifecycle, StopReturnsPromptlyWithAClientConnected) {
  auto load = std::make_unique<VirtualLoad>();
  LineClient c = LineClient::Tcp(load->StartTcp());
  ASSERT_TRUE(c.Send("*IDN?\n"));
  // Reading the reply makes sure the client is really being served when the load is stopped.
  ASSERT_TRUE(c.ReadLine());
  const auto start = std::chrono::steady_clock::now();
  load.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(c.SeesEnd());
}

TEST(VekloadLifecycle, TcpPortCanBeRestartedAndWaitedOn) {
  VirtualLoad load;
  const uint16_t port = load.StartTcp();
  // A second start while TCP is already serving throws; after Stop() the port reads 0 and starting
  // again is allowed.
  EXPECT_THROW(load.StartTcp(), std::logic_error);
  load.Stop();
  EXPECT_EQ(load.TcpPort(), 0);
  LineClient c = LineClient::Tcp(load.StartTcp());
  ASSERT_TRUE(c.Send("INP 1\n"));
  // INP 1 has no reply to read, so the transcript is the only sign that it arrived.
  EXPECT_TRUE(load.WaitForTranscript(1, milliseconds(2000)));
  EXPECT_FALSE(load.WaitForTranscript(2, milliseconds(100)));
  (void)port;
}

TEST(VekloadPty, SerialClientIsAnswered) {
  VirtualLoad load(LoadConfig{.model = "8T"});
  const std::string path = load.StartPty();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(load.PtyResource(), "ASRL" + path + "::INSTR");
  LineClient c = LineClient::Pty(path);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.Send("CLR;HEAD 0;IDN?\n"));
  EXPECT_EQ(c.ReadLine(), "VEK448T VER1.09\n");
  // The line survives a client closing and a new one opening.
  c.Close();
  LineClient again = LineClient::Pty(path);
  ASSERT_TRUE(again.Send("PATH 4\r\nPATH?\n"));
  EXPECT_EQ(again.ReadLine(), "4\n");
  // The transcript runs across both clients, and PATH 4 is stored without its CR.
  EXPECT_EQ(load.Transcript(), (std::vector<std::string>{"CLR;HEAD 0;IDN?", "PATH 4", "PATH?"}));
}

TEST(VekloadPty, TcpAndPtyShareOneInstrument) {
  VirtualLoad load;
  LineClient serial = LineClient::Pty(load.StartPty());
  LineClient net = LineClient::Tcp(load.StartTcp());
  ASSERT_TRUE(serial.Send("CURR 3\n"));
  // Nothing orders the two transports against each other, so the query must wait until the serial
  // setting has been received.
  ASSERT_TRUE(load.WaitForTranscript(1, milliseconds(2000)));
  ASSERT_TRUE(net.Send("CURR?\n"));
  EXPECT_EQ(net.ReadLine(), "3.00000\n");
}

TEST(VekloadPty, DropHangsUpTheLine) {
  VirtualLoad load;
  LineClient c = LineClient::Pty(load.StartPty());
  load.DropAfterNextMessage();
  ASSERT_TRUE(c.Send("*IDN?\n"));
  EXPECT_TRUE(c.SeesEnd());
  // Unlike TCP, where the next client can simply connect, a dropped pty is gone and StartPty() has
  // to be called again.
  EXPECT_TRUE(load.PtyPath().empty());
  LineClient fresh = LineClient::Pty(load.StartPty());
  ASSERT_TRUE(fresh.Send("*IDN?\n"));
  EXPECT_EQ(fresh.ReadLine(), kIdn);
}

}  // namespace
}  // namespace vek::vekload
