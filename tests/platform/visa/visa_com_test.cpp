#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "line_server.h"
#include "text/byte_text.h"
#include "sys/state.h"
#include "vekload/virtual_load.h"
#include "visa_fixture.h"

namespace vek::test {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

std::string ResourceNameOf(IVisaSession* s) {
  Bstr name;
  EXPECT_EQ(s->get_ResourceName(name.GetAddressOf()), S_OK);
  return name.Utf8();
}

SHORT InterfaceTypeOf(IVisaSession* s) {
  SHORT type = 0;
  EXPECT_EQ(s->get_HardwareInterfaceType(&type), S_OK);
  return type;
}

// The driver's serial set-up for a load.
void SetUpSerialLikeTheDriver(ISerial* serial) {
  ASSERT_EQ(serial->put_BaudRate(19200), S_OK);
  ASSERT_EQ(serial->put_DataBits(8), S_OK);
  ASSERT_EQ(serial->put_StopBits(ASRL_STOP_TWO), S_OK);
  ASSERT_EQ(serial->put_Parity(ASRL_PAR_NONE), S_OK);
  ASSERT_EQ(serial->put_FlowControl(ASRL_FLOW_XON_XOFF), S_OK);
  ASSERT_EQ(serial->put_EndIn(ASRL_END_TERMCHAR), S_OK);
  ASSERT_EQ(serial->put_EndOut(ASRL_END_TERMCHAR), S_OK);
}

class VisaSession : public VisaTest {
 protected:
  // Sends a query the load leaves unanswered: its read fails with a time-out
  // no shorter than the session's, and not much longer.
  static void ExpectUnansweredQueryTimesOut(vekload::VirtualLoad& load, IMessage* m, const std::string& query,
                                            LONG timeout) {
    load.InjectNoReply(1);
    ASSERT_EQ(Write(m, query), S_OK);
    HRESULT hr = S_OK;
    const auto t0 = Clock::now();
    Read(m, 256, &hr);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(hr, E_VISA_TMO);
    EXPECT_GE(waited, std::chrono::milliseconds(timeout));
    EXPECT_LT(waited, std::chrono::milliseconds(timeout + 1000));
  }
};

TEST_F(VisaSession, IdentityQueryOverTcp) {
  vekload::VirtualLoad load;
  load.StartTcp();
  auto m = Open(load.TcpResource());
  ASSERT_TRUE(m);
  EXPECT_EQ(InterfaceTypeOf(m.Get()), INTF_TCPIP);
  EXPECT_EQ(ResourceNameOf(m.Get()), load.TcpResource());
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
  EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
  EXPECT_EQ(load.Transcript(), (std::vector<std::string>{"*IDN?", "*IDN?"}));
  // Neither a serial nor a GPIB session.
  ComPtr<ISerial> serial;
  ComPtr<IGpib> gpib;
  EXPECT_EQ(m.As(&serial), E_NOINTERFACE);
  EXPECT_EQ(m.As(&gpib), E_NOINTERFACE);
}

TEST_F(VisaSession, IdentityQueryOverPseudoTerminalWithSerialSettingsInTermios) {
  vekload::VirtualLoad load;
  const std::string pty = load.StartPty();
  auto m = Open(load.PtyResource());
  ASSERT_TRUE(m);
  EXPECT_EQ(InterfaceTypeOf(m.Get()), INTF_ASRL);
  ComPtr<ISerial> serial;
  ASSERT_EQ(m.As(&serial), S_OK);
  ComPtr<IGpib> gpib;
  EXPECT_EQ(m.As(&gpib), E_NOINTERFACE);
  SetUpSerialLikeTheDriver(serial.Get());

  int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  ::close(fd);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_FALSE(t.c_cflag & PARENB);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_iflag & IXOFF);
  EXPECT_FALSE(t.c_lflag & ICANON) << "raw mode";

  // EndOut appends the termination character: the command goes out as a line.
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
  EXPECT_EQ(load.Transcript(), std::vector<std::string>{"*IDN?"});

  // One stop bit, RTS/CTS instead of XON/XOFF, another speed.
  ASSERT_EQ(serial->put_StopBits(ASRL_STOP_ONE), S_OK);
  ASSERT_EQ(serial->put_FlowControl(ASRL_FLOW_RTS_CTS), S_OK);
  ASSERT_EQ(serial->put_BaudRate(115200), S_OK);
  fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::tcgetattr(fd, &t);
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_iflag & IXON);
  EXPECT_EQ(cfgetospeed(&t), B115200);

  // Parity and character size reach the line, or, where the line cannot take
  // them (recent kernels refuse both on a pseudo-terminal), are refused
  // without changing anything.
  HRESULT parity_hr = serial->put_Parity(ASRL_PAR_ODD);
  ::tcgetattr(fd, &t);
  ::close(fd);
  SerialParity parity = ASRL_PAR_NONE;
  ASSERT_EQ(serial->get_Parity(&parity), S_OK);
  if (parity_hr == S_OK) {
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
    EXPECT_EQ(parity, ASRL_PAR_ODD);
  } else {
    EXPECT_EQ(parity_hr, E_VISA_NSUP_ATTR_STATE);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_EQ(parity, ASRL_PAR_NONE);
    EXPECT_TRUE(t.c_cflag & CRTSCTS) << "the line kept its settings";
  }
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n") << "still usable";

  // Values a serial line cannot take are refused and change nothing.
  EXPECT_EQ(serial->put_BaudRate(12345), E_VISA_NSUP_ATTR_STATE);
  EXPECT_EQ(serial->put_DataBits(9), E_VISA_NSUP_ATTR_STATE);
  EXPECT_EQ(serial->put_StopBits(ASRL_STOP_ONE5), E_VISA_NSUP_ATTR_STATE);
  LONG baud = 0;
  EXPECT_EQ(serial->get_BaudRate(&baud), S_OK);
  EXPECT_EQ(baud, 115200);
}

// Input nobody has read yet: what the session keeps from an earlier read,
// and (asked for) what waits on the line; the check never waits.
TEST_F(VisaSession, InputWaitingTellsKeptAndArrivedInput) {
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial" : "socket");
    vekload::VirtualLoad load;
    auto m = Open(serial ? load.StartPty(), load.PtyResource() : (load.StartTcp(), load.TcpResource()));
    ASSERT_TRUE(m);
    if (serial) {
      ComPtr<ISerial> line;
      ASSERT_EQ(m.As(&line), S_OK);
      ASSERT_EQ(line->put_EndOut(ASRL_END_TERMCHAR), S_OK);
    }
    ComPtr<IMessageInput> input;
    ASSERT_EQ(m.As(&input), S_OK);
    const auto waiting = [&](bool askLine) {
      VARIANT_BOOL w = VARIANT_TRUE;
      EXPECT_EQ(input->InputWaiting(askLine ? VARIANT_TRUE : VARIANT_FALSE, &w), S_OK);
      return w != VARIANT_FALSE;
    };
    const auto arrives = [&] {
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (!waiting(true) && Clock::now() < deadline) std::this_thread::yield();
      return waiting(true);
    };
    EXPECT_FALSE(waiting(true));
    // A line sent right behind a reply.
    load.SendLineAfterReply(1, "X\n");
    EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
    EXPECT_TRUE(arrives());
    EXPECT_EQ(Read(m.Get()), "X\n");
    EXPECT_FALSE(waiting(true));
    EXPECT_FALSE(waiting(false));
    // A line after a command: on the line, not yet in the session.
    load.SendLineAfterReply(1, "Y\n");
    ASSERT_EQ(Write(m.Get(), "CURR 1"), S_OK);
    EXPECT_TRUE(arrives());
    EXPECT_FALSE(waiting(false));
    EXPECT_EQ(Read(m.Get()), "Y\n");
    EXPECT_FALSE(waiting(true));
  }
}

// The bytes as they are against the same text through UTF-16: every byte
// value at the start, inside and at the end of messages around the lengths
// where the wide text is narrowed sixteen at a time, on a socket and on a
// serial line that ends messages with its termination character.
TEST_F(VisaSession, WriteBytesSendsWhatWriteStringSendsForEveryByte) {
  std::vector<std::string> messages;
  for (std::size_t length : {1, 2, 15, 16, 17, 31, 33}) {
    for (int value = 0; value <= 0xFF; ++value) {
      for (std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
        std::string m(length, 'k');
        m[at] = static_cast<char>(value);
        messages.push_back(std::move(m));
      }
    }
  }
  // Last, a message none of the others can hold (each has one byte that is
  // not "k"): once both peers have it with its line end, they have
  // everything before it.
  const std::string kLast = "end of the messages";
  messages.push_back(kLast);
  const std::string lastLine = kLast + "\n";
  for (auto transport : {LineServer::Transport::kTcp, LineServer::Transport::kPty}) {
    SCOPED_TRACE(transport == LineServer::Transport::kTcp ? "socket" : "serial");
    LineServer bytesPeer(transport), textPeer(transport);
    auto viaBytes = Open(bytesPeer.Resource());
    auto viaText = Open(textPeer.Resource());
    ASSERT_TRUE(viaBytes && viaText);
    for (IMessage* session : {viaBytes.Get(), viaText.Get()}) {
      ComPtr<ISerial> serial;
      if (session->QueryInterface(ISerial::kIid, reinterpret_cast<void**>(serial.GetAddressOf())) == S_OK) {
        ASSERT_EQ(serial->put_EndOut(ASRL_END_TERMCHAR), S_OK);
      }
    }
    ComPtr<IMessageBytes> bytes;
    ASSERT_EQ(viaBytes.As(&bytes), S_OK);
    for (const std::string& m : messages) {
      LONG count = -1;
      ASSERT_EQ(bytes->WriteBytes(m.data(), static_cast<LONG>(m.size()), &count), S_OK);
      EXPECT_EQ(count, static_cast<LONG>(m.size()));
      Bstr text(vek::text::WidenBytes(m));
      ASSERT_EQ(viaText->WriteString(text, &count), S_OK);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && (bytesPeer.RawReceived().find(lastLine) == std::string::npos ||
                                       textPeer.RawReceived().find(lastLine) == std::string::npos))
      std::this_thread::yield();
    const std::string viaBytesGot = bytesPeer.RawReceived(), viaTextGot = textPeer.RawReceived();
    const auto differ = std::mismatch(viaBytesGot.begin(), viaBytesGot.end(), viaTextGot.begin(), viaTextGot.end());
    const std::size_t at = static_cast<std::size_t>(differ.first - viaBytesGot.begin());
    EXPECT_TRUE(differ.first == viaBytesGot.end() && differ.second == viaTextGot.end())
        << "first difference at byte " << at << " of " << viaBytesGot.size() << "/" << viaTextGot.size() << ": "
        << ::testing::PrintToString(viaBytesGot.substr(at, 40)) << " vs "
        << ::testing::PrintToString(viaTextGot.substr(at, 40));
  }
}

TEST_F(VisaSession, WriteBytesFailsAsWriteStringDoes) {
  vekload::VirtualLoad load;
  load.StartTcp();
  auto m = Open(load.TcpResource());
  ASSERT_TRUE(m);
  ComPtr<IMessageBytes> bytes;
  ASSERT_EQ(m.As(&bytes), S_OK);
  LONG count = -1;
  EXPECT_EQ(bytes->WriteBytes(nullptr, 0, &count), S_OK);
  EXPECT_EQ(bytes->WriteBytes("x", -1, &count), E_VISA_INV_PARAMETER);
  EXPECT_EQ(bytes->WriteBytes(nullptr, 3, &count), E_VISA_INV_PARAMETER);
  ComPtr<IVisaSession> session;
  ASSERT_EQ(m.As(&session), S_OK);
  ASSERT_EQ(session->Close(), S_OK);
  EXPECT_EQ(bytes->WriteBytes("CURR 1", 6, &count), E_VISA_INV_OBJECT);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(m->WriteString(Bstr(u"CURR 1"), &count), E_VISA_INV_OBJECT);
}

TEST_F(VisaSession, FlushDiscardsBufferedInput) {
  LineServer server(LineServer::Transport::kPty);
  auto m = Open(server.Resource());
  ASSERT_TRUE(m);
  ComPtr<ISerial> serial;
  ASSERT_EQ(m.As(&serial), S_OK);
  ASSERT_EQ(serial->put_EndOut(ASRL_END_TERMCHAR), S_OK);
  EXPECT_EQ(Query(m.Get(), "TWO?"), "A\n");  // "B\n" is left over
  ASSERT_EQ(serial->Flush(IO_IN_BUF, VARIANT_TRUE), S_OK);
  EXPECT_EQ(Query(m.Get(), "*IDN?"), kIdentity);
  EXPECT_EQ(serial->Flush(static_cast<BufferMask>(0), VARIANT_TRUE), E_VISA_INV_MASK);
}

TEST_F(VisaSession, RepliesAreSplitAtTheirEndAndByCount) {
  LineServer server(LineServer::Transport::kTcp);
  auto m = Open(server.Resource());
  ASSERT_TRUE(m);
  // A socket message ends with LF: added once, never twice.
  EXPECT_EQ(Query(m.Get(), "*IDN?"), kIdentity);
  EXPECT_EQ(Query(m.Get(), "*IDN?\n"), kIdentity);
  EXPECT_EQ(server.RawReceived(), "*IDN?\n*IDN?\n");
  EXPECT_EQ(Query(m.Get(), "TWO?"), "A\n");
  EXPECT_EQ(Read(m.Get()), "B\n");
  ASSERT_EQ(Write(m.Get(), "LONG?"), S_OK);
  EXPECT_EQ(Read(m.Get(), 3), "ABC");
  EXPECT_EQ(Read(m.Get(), 256), "DEFGH\n");
}

TEST_F(VisaSession, GpibAliasReachesTheLoadAndReportsGpib) {
  vekload::VirtualLoad load;
  load.StartTcp();
  WriteAliasFile("# bench\nGPIB0::1::INSTR = " + load.TcpResource() + " type=1\n");
  ComPtr<IVisaSession> session;
  ASSERT_EQ(TryOpen("gpib0::1::instr", EXCLUSIVE_LOCK, 2000, &session), S_OK);
  EXPECT_EQ(InterfaceTypeOf(session.Get()), INTF_GPIB);
  EXPECT_EQ(ResourceNameOf(session.Get()), "GPIB0::1::INSTR");
  ComPtr<IGpib> gpib;
  ASSERT_EQ(session.As(&gpib), S_OK);
  EXPECT_EQ(gpib->put_ReaddressingEnabled(VARIANT_TRUE), S_OK);
  ComPtr<ISerial> serial;
  EXPECT_EQ(session.As(&serial), E_NOINTERFACE);
  // The base interfaces answer through the GPIB interface too.
  ComPtr<IBaseMessage> base;
  ASSERT_EQ(gpib.As(&base), S_OK);
  EXPECT_EQ(base->put_TerminationCharacter('\n'), S_OK);
  ComPtr<IMessage> m = session.As<IMessage>();
  ASSERT_TRUE(m);
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
  EXPECT_EQ(load.Transcript(), std::vector<std::string>{"*IDN?"});
  EXPECT_EQ(session->UnlockRsrc(), S_OK);
}

// A GPIB or USB instrument marks the end of each message itself; a serial
// line that an alias presents as one has to mark it for the caller, who sends
// commands bare.
TEST_F(VisaSession, SerialLinePosingAsGpibOrUsbEndsEachMessage) {
  struct Case {
    const char* name;
    SHORT type;
  };
  for (const Case& c : {Case{"GPIB0::1::INSTR", INTF_GPIB}, Case{"USB0::0x1234::0x5678::SN1::INSTR", INTF_USB}}) {
    SCOPED_TRACE(c.name);
    vekload::VirtualLoad load;
    load.StartPty();
    WriteAliasFile(std::string(c.name) + " = " + load.PtyResource() + "\n");
    auto m = Open(c.name);
    ASSERT_TRUE(m);
    EXPECT_EQ(InterfaceTypeOf(m.Get()), c.type);
    ComPtr<ISerial> serial;
    EXPECT_EQ(m.As(&serial), E_NOINTERFACE);
    ASSERT_EQ(m->put_Timeout(2000), S_OK);
    EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
    EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
    EXPECT_EQ(load.Transcript(), (std::vector<std::string>{"*IDN?", "*IDN?"})) << "one line each, no empty line";
  }
}

TEST_F(VisaSession, ReadTimeOutFailsWithinTheTimeOutAndSetsErrorInfo) {
  vekload::VirtualLoad load;
  load.StartTcp();
  load.InjectNoReply(1);
  auto m = Open(load.TcpResource());
  ASSERT_TRUE(m);
  ASSERT_EQ(m->put_Timeout(200), S_OK);
  LONG timeout = 0;
  EXPECT_EQ(m->get_Timeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 200);
  ASSERT_EQ(Write(m.Get(), "*IDN?"), S_OK);
  HRESULT hr = S_OK;
  auto t0 = Clock::now();
  Read(m.Get(), 256, &hr);
  auto waited = Clock::now() - t0;
  EXPECT_EQ(hr, E_VISA_TMO);
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  auto info = vek::com::TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.guid, IMessage::kIid);
  EXPECT_EQ(info.description, u"E_VISA_TMO: Timeout expired before operation completed.");
  // The session goes on with the next exchange.
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
  EXPECT_EQ(load.Transcript(), (std::vector<std::string>{"*IDN?", "*IDN?"}));
  // A time-out of 0 takes only what is there: with nothing, it fails at once
  // (and never waits for ever, as a socket's receive time-out of 0 would).
  ASSERT_EQ(m->put_Timeout(0), S_OK);
  t0 = Clock::now();
  Read(m.Get(), 256, &hr);
  EXPECT_EQ(hr, E_VISA_TMO);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(1500));
  // Back to a time-out that waits: the reply is waited for again.
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
}

// A socket's receive waits by itself for the session's time-out, which the
// kernel counts in clock ticks: an unanswered query fails no earlier than its
// time-out, short ones included, time after time.
TEST_F(VisaSession, SocketReadTimeOutsAreNeverShort) {
  vekload::VirtualLoad load;
  load.StartTcp();
  auto m = Open(load.TcpResource());
  ASSERT_TRUE(m);
  for (LONG timeout : {1, 7, 30, 120}) {
    SCOPED_TRACE(timeout);
    ASSERT_EQ(m->put_Timeout(timeout), S_OK);
    for (int i = 0; i < 3; ++i) ExpectUnansweredQueryTimesOut(load, m.Get(), "*IDN?", timeout);
  }
  ASSERT_EQ(m->put_Timeout(2000), S_OK);
  EXPECT_EQ(Query(m.Get(), "*IDN?"), load.Identity() + "\n");
}

// A serial read waits in poll for the session's own time-out: it is kept to
// the millisecond whatever its length, and a time-out of 0 or an infinite one
// read as before.
TEST_F(VisaSession, SerialReadTimeOutsAreKeptWhateverTheirLength) {
  vekload::VirtualLoad load;
  load.StartPty();
  auto m = Open(load.PtyResource());
  ASSERT_TRUE(m);
  // A query the load leaves unanswered ends with a time-out of about the
  // session's own length, whatever else shares the line. A bare serial
  // resource sends what it is given: each line ends itself.
  for (LONG timeout : {150, 300, 0}) {
    SCOPED_TRACE(timeout);
    ASSERT_EQ(m->put_Timeout(timeout), S_OK);
    ExpectUnansweredQueryTimesOut(load, m.Get(), "*IDN?\n", timeout);
    // The next query is answered within the time-out (0 takes what is there).
    ASSERT_EQ(m->put_Timeout(timeout == 0 ? 2000 : timeout), S_OK);
    EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
  }
  ASSERT_EQ(m->put_Timeout(-1), S_OK);  // infinite: the read waits for the reply alone
  EXPECT_EQ(Query(m.Get(), "*IDN?\n"), load.Identity() + "\n");
  EXPECT_EQ(load.Transcript().size(), 7u);

  // The line's termios are shared: another session on it setting a time-out
  // of 0 leaves this one's time-out as it was.
  auto other = Open(load.PtyResource());
  ASSERT_TRUE(other);
  ASSERT_EQ(m->put_Timeout(300), S_OK);
  ASSERT_EQ(other->put_Timeout(0), S_OK);
  ExpectUnansweredQueryTimesOut(load, m.Get(), "*IDN?\n", 300);
}

TEST_F(VisaSession, DroppedPeerIsAnErrorAtOnce) {
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "tcp" : "pty");
    vekload::VirtualLoad load;
    std::string resource;
    if (tcp) {
      load.StartTcp();
      resource = load.TcpResource();
    } else {
      load.StartPty();
      resource = load.PtyResource();
    }
    auto m = Open(resource);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->put_Timeout(5000), S_OK);
    load.DropAfterNextMessage();
    ASSERT_EQ(Write(m.Get(), "*IDN?\n"), S_OK);
    HRESULT hr = S_OK;
    auto t0 = Clock::now();
    Read(m.Get(), 256, &hr);
    EXPECT_TRUE(hr == E_VISA_CONN_LOST || hr == E_VISA_IO) << std::hex << hr;
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2000));
    // Writing to the dead peer fails at once too, never hangs.
    t0 = Clock::now();
    EXPECT_EQ(Write(m.Get(), "*IDN?\n"), E_VISA_CONN_LOST);
    EXPECT_EQ(Write(m.Get(), "*IDN?\n"), E_VISA_CONN_LOST);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2000));
  }
}

TEST_F(VisaSession, OpenFailuresAndClosedSession) {
  ComPtr<IVisaSession> s;
  EXPECT_EQ(TryOpen("GPIB0::9::INSTR", NO_LOCK, 2000, &s), E_VISA_RSRC_NFOUND);
  auto info = vek::com::TakeErrorInfo();
  ASSERT_TRUE(info.present);
  EXPECT_EQ(info.guid, IResourceManager::kIid);
  EXPECT_EQ(vek::com::Utf16ToUtf8(info.description),
            "E_VISA_RSRC_NFOUND: Cannot open GPIB0::9::INSTR: GPIB is not supported, except as an alias (there is "
            "no GPIB hardware backend); supported are TCPIP<b>::<host>::<port>::SOCKET, ASRL<n>::INSTR or "
            "ASRL/dev/<tty>::INSTR (serial), USB<b>::<vid>::<pid>::<serial>::INSTR (usbtmc), or an alias in " +
                vek::sys::VisaAliasPath().string());
  EXPECT_FALSE(s);
  EXPECT_EQ(TryOpen("not a resource", NO_LOCK, 2000, &s), E_VISA_INV_RSRC_NAME);
  EXPECT_EQ(TryOpen("ASRL/dev/null::INSTR", NO_LOCK, 2000, &s), E_VISA_RSRC_NFOUND);  // not a terminal
  EXPECT_EQ(TryOpen("ASRL/etc/passwd::INSTR", NO_LOCK, 2000, &s), E_VISA_INV_RSRC_NAME);
  int port = 0;
  {
    LineServer gone(LineServer::Transport::kTcp);  // a port nobody listens on afterwards
    port = gone.port();
  }
  EXPECT_EQ(TryOpen("TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET", NO_LOCK, 2000, &s),
            E_VISA_RSRC_NFOUND);

  LineServer server(LineServer::Transport::kTcp);
  EXPECT_EQ(TryOpen(server.Resource(), SHARED_LOCK, 2000, &s), E_VISA_INV_ACC_MODE);
  auto m = Open(server.Resource());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Close(), S_OK);
  HRESULT hr = S_OK;
  Read(m.Get(), 256, &hr);
  EXPECT_EQ(hr, E_VISA_INV_OBJECT);
  EXPECT_EQ(Write(m.Get(), "*IDN?"), E_VISA_INV_OBJECT);
  EXPECT_EQ(m->put_Timeout(100), E_VISA_INV_OBJECT);
  EXPECT_EQ(m->Close(), E_VISA_INV_OBJECT);
}

// An alias line that does not follow the form is not dropped silently: an
// open of a name that only an alias could serve says, in the same sentence,
// which line and why; an open of a name served directly says nothing of the
// alias file; a good line with a trailing comment works.
TEST_F(VisaSession, OpenThatFindsNoAliasReportsTheAliasFileLines) {
  LineServer server(LineServer::Transport::kTcp);
  WriteAliasFile("# bench\n"
                 "GPIB0::1::INSTR = TCPIP0::127.0.0.1::99999::SOCKET type=1\n"
                 "GPIB0::2::INSTR = " + server.Resource() + " type=1   # the line server\n");
  const std::string aliases = vek::sys::VisaAliasPath().string();
  auto description = [this](const std::string& name, HRESULT expected) {
    ComPtr<IVisaSession> s;
    EXPECT_EQ(TryOpen(name, NO_LOCK, 2000, &s), expected) << name;
    auto info = vek::com::TakeErrorInfo();
    return info.present ? vek::com::Utf16ToUtf8(info.description) : std::string();
  };

  const std::string text = description("GPIB0::1::INSTR", E_VISA_RSRC_NFOUND);
  EXPECT_EQ(text.rfind("E_VISA_RSRC_NFOUND: Cannot open GPIB0::1::INSTR: ", 0), 0u) << text;
  EXPECT_NE(text.find("or an alias in " + aliases + "; " + aliases +
                      " has lines that are not aliases (line 2: target "
                      "\"TCPIP0::127.0.0.1::99999::SOCKET\" is not usable: port \"99999\" is out of range (1 to "
                      "65535))"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.back(), ')') << text;
  EXPECT_EQ(text.find(". "), std::string::npos) << "one sentence: " << text;
  EXPECT_NE(description("Bench", E_VISA_INV_RSRC_NAME).find("has lines that are not aliases (line 2: "),
            std::string::npos);

  // Served directly, found or not, the alias file has nothing to do with it.
  for (const std::string& direct : {std::string("ASRL/dev/ttyUSB97::INSTR"), std::string("TCPIP0::127.0.0.1::1::SOCKET")}) {
    const std::string other = description(direct, E_VISA_RSRC_NFOUND);
    EXPECT_NE(other.find("Cannot open " + direct + ": "), std::string::npos) << other;
    EXPECT_EQ(other.find("aliases"), std::string::npos) << other;
  }
  auto m = Open("GPIB0::2::INSTR");
  ASSERT_TRUE(m);
  EXPECT_EQ(Query(m.Get(), "*IDN?"), kIdentity);
}

TEST_F(VisaSession, ExclusiveLockBetweenSessionsOfOneProcess) {
  LineServer server(LineServer::Transport::kTcp);
  WriteAliasFile("GPIB0::1::INSTR = " + server.Resource() + "\n");
  ComPtr<IVisaSession> a, b, c;
  ASSERT_EQ(TryOpen("GPIB0::1::INSTR", EXCLUSIVE_LOCK, 2000, &a), S_OK);
  AccessMode state = NO_LOCK;
  EXPECT_EQ(a->get_LockState(&state), S_OK);
  EXPECT_EQ(state, EXCLUSIVE_LOCK);
  // The alias and its target are one resource.
  EXPECT_EQ(TryOpen(server.Resource(), EXCLUSIVE_LOCK, 100, &c), E_VISA_RSRC_LOCKED);
  ASSERT_EQ(TryOpen(server.Resource(), NO_LOCK, 2000, &b), S_OK);
  EXPECT_EQ(b->get_LockState(&state), S_OK);
  EXPECT_EQ(state, NO_LOCK);

  Bstr key;
  auto t0 = Clock::now();
  EXPECT_EQ(b->LockRsrc(EXCLUSIVE_LOCK, 150, nullptr, key.GetAddressOf()), E_VISA_TMO);
  auto waited = Clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(150));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  // Another session's I/O is refused while the lock is held.
  EXPECT_EQ(Write(b.As<IMessage>().Get(), "*IDN?"), E_VISA_RSRC_LOCKED);

  EXPECT_EQ(a->UnlockRsrc(), S_OK);
  EXPECT_EQ(a->UnlockRsrc(), E_VISA_SESN_NLOCKED);
  EXPECT_EQ(b->LockRsrc(EXCLUSIVE_LOCK, 2000, nullptr, key.GetAddressOf()), S_OK);
  EXPECT_EQ(b->LockRsrc(EXCLUSIVE_LOCK, 0, nullptr, key.GetAddressOf()), S_OK);  // nested
  EXPECT_EQ(Write(a.As<IMessage>().Get(), "*IDN?"), E_VISA_RSRC_LOCKED);
  EXPECT_EQ(b->LockRsrc(SHARED_LOCK, 0, nullptr, key.GetAddressOf()), E_VISA_INV_LOCK_TYPE);
  EXPECT_EQ(b->UnlockRsrc(), S_OK);
  EXPECT_EQ(b->get_LockState(&state), S_OK);
  EXPECT_EQ(state, EXCLUSIVE_LOCK) << "one level left";
  // Closing a session releases its lock.
  EXPECT_EQ(b->Close(), S_OK);
  EXPECT_EQ(a->LockRsrc(EXCLUSIVE_LOCK, 0, nullptr, key.GetAddressOf()), S_OK);
}

// A caller that only releases its session (no Close) ends it, and with it
// the lock it held, whether taken at the open or later.
TEST_F(VisaSession, ReleasingASessionGivesUpItsLock) {
  LineServer server(LineServer::Transport::kTcp);
  ComPtr<IVisaSession> holder, other;
  ASSERT_EQ(TryOpen(server.Resource(), NO_LOCK, 2000, &other), S_OK);
  Bstr key;
  for (bool at_open : {true, false}) {
    SCOPED_TRACE(at_open ? "locked at the open" : "locked afterwards");
    ASSERT_EQ(TryOpen(server.Resource(), at_open ? EXCLUSIVE_LOCK : NO_LOCK, 2000, &holder), S_OK);
    if (!at_open) {
      ASSERT_EQ(holder->LockRsrc(EXCLUSIVE_LOCK, 2000, nullptr, key.GetAddressOf()), S_OK);
    }
    EXPECT_EQ(other->LockRsrc(EXCLUSIVE_LOCK, 0, nullptr, key.GetAddressOf()), E_VISA_TMO);
    holder.Reset();
    EXPECT_EQ(other->LockRsrc(EXCLUSIVE_LOCK, 0, nullptr, key.GetAddressOf()), S_OK);
    EXPECT_EQ(Write(other.As<IMessage>().Get(), "*IDN?"), S_OK);
    ASSERT_EQ(other->UnlockRsrc(), S_OK);
  }
}

// What FindRsrc returns as UTF-8 names, with its result code.
std::vector<std::string> FindNames(IResourceManager* rm, const char16_t* expr, HRESULT* hr) {
  SAFEARRAY* list = nullptr;
  *hr = rm->FindRsrc(Bstr(expr), &list);
  std::vector<std::string> names;
  if (!list) return names;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(list, 1, &lo);
  SafeArrayGetUBound(list, 1, &hi);
  for (LONG i = lo; i <= hi; ++i) {
    Bstr item;
    SafeArrayGetElement(list, &i, item.GetAddressOf());
    names.push_back(item.Utf8());
  }
  SafeArrayDestroy(list);
  return names;
}

TEST_F(VisaSession, FindRsrcListsAliasesByPattern) {
  WriteAliasFile(
      "GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n"
      "GPIB0::2::INSTR = TCPIP0::127.0.0.1::5026::SOCKET\n"
      "TCPIP0::bench::5025::SOCKET = TCPIP0::127.0.0.1::5025::SOCKET\n");
  auto find = [&](const char16_t* expr, HRESULT* hr) { return FindNames(rm_.Get(), expr, hr); };
  HRESULT hr = E_FAIL;
  EXPECT_EQ(find(u"GPIB?*", &hr), (std::vector<std::string>{"GPIB0::1::INSTR", "GPIB0::2::INSTR"}));
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(find(u"gpib0::[2-9]::instr", &hr), std::vector<std::string>{"GPIB0::2::INSTR"});
  auto all = find(u"?*::INSTR", &hr);
  EXPECT_EQ(hr, S_OK);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "GPIB0::1::INSTR");
  for (const auto& name : all) EXPECT_TRUE(name.ends_with("::INSTR")) << name;
  EXPECT_EQ(find(u"?*SOCKET", &hr), std::vector<std::string>{"TCPIP0::bench::5025::SOCKET"});

  EXPECT_TRUE(find(u"VXI?*", &hr).empty());
  EXPECT_EQ(hr, E_VISA_RSRC_NFOUND);
  EXPECT_TRUE(find(u"[GPIB", &hr).empty());
  EXPECT_EQ(hr, E_VISA_INV_EXPR);
}

// Searches answer from the alias file as it is now: each rewrite (even one
// of the same size) is seen by the next search, names repeated in any letter
// case are listed once, and a file gone leaves no aliases behind.
TEST_F(VisaSession, FindRsrcFollowsEveryChangeOfTheAliasFile) {
  struct Case {
    const char* file;
    std::vector<std::string> listed;
  } cases[] = {
      {"GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n", {"GPIB0::1::INSTR"}},
      {"GPIB0::2::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n", {"GPIB0::2::INSTR"}},
      {"GPIB0::2::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n"
       "gpib0::2::instr = TCPIP0::127.0.0.1::5026::SOCKET\n"
       "GPIB0::3::INSTR = TCPIP0::127.0.0.1::5027::SOCKET\n",
       {"GPIB0::2::INSTR", "GPIB0::3::INSTR"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteAliasFile(c.file);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(FindNames(rm_.Get(), u"GPIB?*", &hr), c.listed);
    EXPECT_EQ(hr, c.listed.empty() ? E_VISA_RSRC_NFOUND : S_OK);
  }
}

TEST_F(VisaSession, UnregisterRemovesTheProgId) {
  rm_.Reset();
  ASSERT_EQ(CallModuleEntry("DllUnregisterServer"), S_OK);
  ComPtr<IResourceManager> rm;
  EXPECT_TRUE(FAILED(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm)));
  ASSERT_EQ(CallModuleEntry("DllRegisterServer"), S_OK);
  EXPECT_EQ(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm), S_OK);
}

}  // namespace
}  // namespace vek::test
