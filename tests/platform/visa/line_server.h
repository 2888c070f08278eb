#pragma once
// A scripted peer for the transport tests of the VISA library (raw bytes,
// replies split or joined, flushing, locks), on a loopback TCP port or on a
// pseudo-terminal; instrument exchanges are tested against the virtual load.
// It records every byte it receives and answers these lines:
//   "*IDN?"    -> kIdentity
//   "TWO?"     -> "A\nB\n" in one write (two replies at once)
//   "LONG?"    -> "ABCDEFGH\n"
//   other      -> nothing
// Lines end with LF.
#include <mutex>
#include <string>
#include <thread>

namespace vek::test {

inline constexpr const char* kIdentity = "QUELMOR,VEK506TA,QV000001,1.09\n";

class LineServer {
 public:
  enum class Transport { kTcp, kPty };
  explicit LineServer(Transport transport);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  std::string Resource() const;        // TCPIP0::127.0.0.1::<port>::SOCKET or ASRL<pts>::INSTR
  int port() const { return port_; }

  // Raw bytes received (to see exactly what a write sent).
  std::string RawReceived() const;

 private:
  void Serve();
  void ServeConnection(int fd);
  void Handle(int fd, const std::string& line);

  Transport transport_;
  int listen_fd_ = -1;
  int master_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::string pty_path_;
  mutable std::mutex mutex_;
  std::string raw_;
  std::thread thread_;
};

}  // namespace vek::test
