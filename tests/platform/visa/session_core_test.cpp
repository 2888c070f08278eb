// Message framing and locking below the COM surface, against a scripted
// backend whose input arrives in the chunks a test gives.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <thread>

#include "resource_lock.h"
#include "sys/state.h"
#include "session_core.h"
#include "tcp_backend.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

struct Script {
  std::deque<std::pair<std::string, bool>> input;  // chunk, end of message
  std::string written;
  bool lost = false;
};

class ScriptedBackend final : public Backend {
 public:
  ScriptedBackend(Script* script, bool line_feed) : script_(script), line_feed_(line_feed) {}
  void Write(std::string_view data, const Deadline&) override { script_->written.append(data); }
  ReadResult ReadSome(std::span<char> buffer, const Deadline& deadline) override {
    if (script_->input.empty()) {
      if (script_->lost) Fail(E_VISA_CONN_LOST);
      while (!deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Fail(E_VISA_TMO);
    }
    auto& [chunk, eom] = script_->input.front();
    std::size_t n = std::min(buffer.size(), chunk.size());
    chunk.copy(buffer.data(), n);
    bool end = eom && n == chunk.size();
    chunk.erase(0, n);
    if (chunk.empty()) script_->input.pop_front();
    return {n, end};
  }
  bool EndsAtLineFeed() const override { return line_feed_; }
  bool NeedsLineFeedOnWrite() const override { return line_feed_; }

 private:
  Script* script_;
  bool line_feed_;
};

std::unique_ptr<SessionCore> MakeSession(Script* script, SHORT type, bool line_feed,
                                         ResourceKind kind = ResourceKind::kTcpSocket) {
  ResolvedResource r;
  r.name = "TEST0::INSTR";
  r.interface_type = type;
  r.target.kind = kind;
  r.target.canonical = "TCPIP0::test::1::SOCKET";
  auto core = std::make_unique<SessionCore>(r, std::make_unique<ResourceLock>("test-framing"));
  core->AttachBackend(std::make_unique<ScriptedBackend>(script, line_feed));
  core->set_timeout(50);
  return core;
}

HRESULT ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const VisaError& e) {
    return e.code();
  }
  return S_OK;
}

TEST(VisaFraming, SocketReadsEndAtLineFeedAndKeepWhatFollows) {
  Script s;
  s.input = {{"A\nB", false}, {"C\nDEFGHIJ\n", false}};
  auto core = MakeSession(&s, INTF_TCPIP, true);
  EXPECT_EQ(core->Read(256), "A\n");
  EXPECT_EQ(core->Read(256), "BC\n");  // joined across chunks
  EXPECT_EQ(core->Read(3), "DEF");     // at most count characters
  EXPECT_EQ(core->Read(256), "GHIJ\n");
  EXPECT_EQ(ErrorOf([&] { core->Read(256); }), E_VISA_TMO);
}

TEST(VisaFraming, TimeOutDropsThePartialReplyAndLostPeerFailsAtOnce) {
  Script s;
  s.input = {{"PART", false}};
  auto core = MakeSession(&s, INTF_TCPIP, true);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { core->Read(256); }), E_VISA_TMO);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));
  s.input = {{"NEXT\n", false}};
  EXPECT_EQ(core->Read(256), "NEXT\n");
  s.lost = true;
  core->set_timeout(10000);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { core->Read(256); }), E_VISA_CONN_LOST);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(VisaFraming, TerminationCharacterEndsSerialReads) {
  Script s;
  s.input = {{"12340xyz\nrest", false}};
  auto core = MakeSession(&s, INTF_ASRL, false, ResourceKind::kSerial);
  EXPECT_EQ(core->end_in(), ASRL_END_TERMCHAR);  // serial default
  core->set_termination_character('0');
  EXPECT_EQ(core->Read(4096), "12340");
  core->set_termination_character('\n');
  EXPECT_EQ(core->Read(256), "xyz\n");
  // Without an end character a read runs to its count (or the time-out).
  core->set_end_in(ASRL_END_NONE);
  EXPECT_EQ(core->Read(4), "rest");
}

TEST(VisaFraming, UsbEndOfMessageEndsARead) {
  Script s;
  s.input = {{"NO-LF-REPLY", true}, {"SECOND", true}};
  auto core = MakeSession(&s, INTF_USB, false, ResourceKind::kUsb);
  EXPECT_EQ(core->Read(256), "NO-LF-REPLY");
  EXPECT_EQ(core->Read(3), "SEC");
  EXPECT_EQ(core->Read(256), "OND");
}

TEST(VisaFraming, WritesGetTheirEndOnlyOnce) {
  Script s;
  auto socket = MakeSession(&s, INTF_TCPIP, true);
  socket->Write("*IDN?");
  socket->Write("*RST\n");
  EXPECT_EQ(s.written, "*IDN?\n*RST\n");

  Script serial_script;
  auto serial = MakeSession(&serial_script, INTF_ASRL, false, ResourceKind::kSerial);
  serial->Write("A");  // EndOut none by default: unchanged
  serial->set_end_out(ASRL_END_TERMCHAR);
  serial->Write("B");
  serial->Write("C\n");
  EXPECT_EQ(serial_script.written, "AB\nC\n");
}

TEST(VisaFraming, ClosedSessionAndBadArgumentsFail) {
  Script s;
  auto core = MakeSession(&s, INTF_TCPIP, true);
  EXPECT_EQ(ErrorOf([&] { core->set_timeout(-5); }), E_VISA_NSUP_ATTR_STATE);
  EXPECT_EQ(ErrorOf([&] { core->Flush(0); }), E_VISA_INV_MASK);
  EXPECT_EQ(ErrorOf([&] { core->Flush(0x100); }), E_VISA_INV_MASK);
  SerialSettings bad;
  bad.baud_rate = 12345;
  EXPECT_EQ(ErrorOf([&] { core->set_serial_settings(bad); }), E_VISA_NSUP_ATTR_STATE);
  core->Close();
  EXPECT_EQ(ErrorOf([&] { core->Write("X"); }), E_VISA_INV_OBJECT);
  EXPECT_EQ(ErrorOf([&] { core->Read(1); }), E_VISA_INV_OBJECT);
}

// A serial line reached through a socket (an alias with the serial type):
// Flush must drop what the peer has sent, not only what the session holds.
TEST(VisaFraming, FlushDropsInputWaitingOnASocket) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  ResolvedResource r;
  r.name = "ASRL7::INSTR";
  r.interface_type = INTF_ASRL;
  r.target.kind = ResourceKind::kTcpSocket;
  r.target.host = "127.0.0.1";
  r.target.port = ntohs(addr.sin_port);
  r.target.canonical = "TCPIP0::127.0.0.1::" + std::to_string(r.target.port) + "::SOCKET";
  SessionCore core(r, std::make_unique<ResourceLock>("test-socket-flush"));
  core.AttachBackend(OpenTcpBackend(r.target, Deadline::After(2000)));
  core.set_timeout(2000);
  int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);

  auto send_and_wait_delivery = [&](std::string_view text) {
    ASSERT_EQ(::send(peer, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    // Acknowledged by the session's side means it waits in its socket.
    int unacked = 1;
    for (int i = 0; i < 2000 && unacked > 0; ++i) {
      ASSERT_EQ(::ioctl(peer, SIOCOUTQ, &unacked), 0);
      if (unacked > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(unacked, 0);
  };
  send_and_wait_delivery("A\nB\n");
  EXPECT_EQ(core.Read(256), "A\n");       // "B\n" now held by the session
  send_and_wait_delivery("STALE\n");      // and this in the socket
  core.Flush(IO_IN_BUF);
  send_and_wait_delivery("FRESH\n");
  EXPECT_EQ(core.Read(256), "FRESH\n");
  ::close(peer);
  ::close(listener);
}

// A socket read gives part of its time-out to the socket's own receive
// time-out, whose kernel timer may fire late by two ticks of up to 10 ms and
// an eighth of its length; even then it must end before the time-out (30 s
// used to take 32), and poll waits the rest. Long enough time-outs keep the
// part, so that a reply is still taken in one receive.
TEST(VisaSocketWait, KernelPartEndsBeforeTheTimeOutEvenWhenLate) {
  // Wide: the longest time-out's figures do not fit a LONG.
  const auto latest_end = [](long long wait) { return wait + (wait * 8 + 62) / 63 + 20; };
  for (LONG timeout : {0, 1, 7, 20, 21, 45, 50, 150, 1000, 2000, 3000, 10000, 30000, 600000, 0x7FFFFFFF}) {
    SCOPED_TRACE(timeout);
    const LONG wait = SocketReceiveWait(timeout);
    ASSERT_GE(wait, 0);
    if (wait > 0) {
      EXPECT_LE(latest_end(wait), static_cast<long long>(timeout));
    }
    if (timeout >= 50) {
      EXPECT_GT(wait, 0);
    }
  }
  // The 30 s case in figures: about 26.2 s in the kernel, at worst 29.6 s
  // when it fires late, the rest in poll.
  EXPECT_EQ(SocketReceiveWait(30000), 26229);
  EXPECT_EQ(SocketReceiveWait(-1), -1);  // infinite stays infinite
}

TEST(VisaResourceLock, ExclusiveBetweenHoldersAndNested) {
  ResourceLock a("resource-x"), b("resource-x"), other("resource-y");
  a.Lock(Deadline::After(0), E_VISA_TMO);
  a.Lock(Deadline::After(0), E_VISA_TMO);  // nested
  other.Lock(Deadline::After(0), E_VISA_TMO);  // another resource is free
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { b.Lock(Deadline::After(100), E_VISA_TMO); }), E_VISA_TMO);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(ErrorOf([&] { b.CheckAccess(); }), E_VISA_RSRC_LOCKED);
  EXPECT_NO_THROW(a.CheckAccess());
  a.Unlock();
  EXPECT_EQ(ErrorOf([&] { b.CheckAccess(); }), E_VISA_RSRC_LOCKED) << "still held once";
  a.Unlock();
  EXPECT_EQ(ErrorOf([&] { a.Unlock(); }), E_VISA_SESN_NLOCKED);
  EXPECT_NO_THROW(b.CheckAccess());
  EXPECT_NO_THROW(b.Lock(Deadline::After(0), E_VISA_TMO));
}

TEST(VisaResourceLock, LockOfADeadProcessIsFree) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Lock and die without unlocking.
    auto* lock = new ResourceLock("resource-z");
    lock->Lock(Deadline::After(0), E_VISA_TMO);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ResourceLock mine("resource-z");
  EXPECT_NO_THROW(mine.CheckAccess());
  EXPECT_NO_THROW(mine.Lock(Deadline::After(0), E_VISA_TMO));
}

// A resource's lock file stays while any session uses it and goes with the
// last one, whether its open succeeded or not.
TEST(VisaResourceLock, LockFilesGoWithTheirLastUser) {
  const std::filesystem::path file = sys::LockDir() / ResourceLock::FileNameFor("resource-w");
  {
    ResourceLock a("resource-w");
    {
      ResourceLock b("resource-w");
      b.Lock(Deadline::After(0), E_VISA_TMO);
    }
    EXPECT_TRUE(std::filesystem::exists(file));
    a.Lock(Deadline::After(0), E_VISA_TMO);
    ResourceLock c("resource-w");  // opened while a holds the lock: the same file
    EXPECT_EQ(ErrorOf([&] { c.CheckAccess(); }), E_VISA_RSRC_LOCKED);
    EXPECT_EQ(ErrorOf([&] { c.Lock(Deadline::After(0), E_VISA_TMO); }), E_VISA_TMO);
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  { ResourceLock again("resource-w"); }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(VisaResourceLock, FileNamesStaySafeAndDistinct) {
  EXPECT_EQ(ResourceLock::FileNameFor("asrl/dev/ttyusb0::instr"), "asrl_2fdev_2fttyusb0_3a_3ainstr.lock");
  EXPECT_NE(ResourceLock::FileNameFor("a_b"), ResourceLock::FileNameFor("a/b"));
  std::string long_a(300, 'a'), long_b = long_a + "b";
  EXPECT_LE(ResourceLock::FileNameFor(long_a).size(), 255u);
  EXPECT_NE(ResourceLock::FileNameFor(long_a), ResourceLock::FileNameFor(long_b));
}

}  // namespace
}  // namespace vek::visa
