// The vekload program: prints its resource names, serves, and ends cleanly
// on SIGTERM.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "line_client.h"
#include "testsupport/state.h"

namespace vek::vekload {
namespace {

// Runs the real program as a child process. Launch sets pid_ and out_, and the tests read the
// resource names from the pipe before connecting. WaitExit resets pid_ once the child is reaped,
// and TearDown kills a child that is still running.
class VekloadProgram : public ::testing::Test {
 protected:
  void Launch(std::vector<std::string> args) {
    const std::string exe = (vek::test::BuildBinDir() / "vekload").string();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      // The pointers refer to strings in exe and args, which live until execv replaces the
      // process. The list must end in a null pointer.
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }

  // One line of the program's output, bounded by a time-out.
  std::string ReadLine() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      // Reading one byte at a time leaves everything behind the LF in the pipe, so the next call
      // gets the next line and no buffer is needed.
      if (::read(out_, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // Exit status after SIGTERM, or -1 when it did not end within 5 s.
  int Terminate() {
    ::kill(pid_, SIGTERM);
    return WaitExit();
  }

  int WaitExit() {
    // 100 polls with 50 ms between them make up the 5 s.
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Forgetting the pid keeps TearDown from signalling a number the system may have given to
        // another process.
        pid_ = -1;
        // Ending by a signal gives -2, so a program that SIGTERM simply kills fails the check for
        // exit status 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(VekloadProgram, ServesTcpAndPtyUntilTerminated) {
  // Port 0 lets the system choose a free port, so the test has to take the real one from the
  // printed name.
  Launch({"--model", "6TL", "--number", "256", "--serial", "SN998877", "--tcp", "0", "--pty"});
  const std::string tcp = ReadLine();
  const std::string pty = ReadLine();
  ASSERT_EQ(tcp.rfind("TCPIP0::127.0.0.1::", 0), 0u) << tcp;
  ASSERT_EQ(pty.rfind("ASRL/dev/", 0), 0u) << pty;

  const std::string port = tcp.substr(19, tcp.find("::SOCKET") - 19);
  test::LineClient net = test::LineClient::Tcp(static_cast<uint16_t>(std::stoi(port)));
  ASSERT_TRUE(net.Send("*IDN?\n"));
  EXPECT_EQ(net.ReadLine(), "QUELMOR,VEK256TL,SN998877,1.09\n");

  // Drops the four characters of ASRL and the seven at the end, which leaves the device path.
  test::LineClient serial = test::LineClient::Pty(pty.substr(4, pty.size() - 4 - 7));
  // CR and CV? are resolved under FUNC:RESP. One query gives one reply, and setting CR must not
  // change the FAST of CV.
  ASSERT_TRUE(serial.Send("FUNC:RESP:CV FAST;CR NORM;CV?\n"));
  EXPECT_EQ(serial.ReadLine(), "FAST\n");

  EXPECT_EQ(Terminate(), 0);
}

TEST_F(VekloadProgram, NamesAModelNoDriverKnows) {
  Launch({"--model-name", "VEK999ZZ", "--tcp", "0"});
  const std::string tcp = ReadLine();
  ASSERT_EQ(tcp.rfind("TCPIP0::127.0.0.1::", 0), 0u) << tcp;
  const std::string port = tcp.substr(19, tcp.find("::SOCKET") - 19);
  test::LineClient net = test::LineClient::Tcp(static_cast<uint16_t>(std::stoi(port)));
  ASSERT_TRUE(net.Send("*IDN?\n"));
  EXPECT_EQ(net.ReadLine(), "QUELMOR,VEK999ZZ,QV000001,1.09\n");
  EXPECT_EQ(Terminate(), 0);
}

TEST_F(VekloadProgram, RefusesBadOptions) {
  Launch({"--model", "9Z"});
  // The program must end by itself, without a signal. Status 2 also differs from the 127 of a
  // failed execv.
  EXPECT_EQ(WaitExit(), 2);
}

}  // namespace
}  // namespace vek::vekload
