/*
 * Runs a small line-based peer on a background thread, over loopback TCP or the master side of a
 * pseudo-terminal. The constructor opens the transport and starts the thread. Bytes then go from
 * the descriptor into a locked record and a line buffer, and each complete line may get a scripted
 * reply. The test thread shares only the record, guarded by the mutex, while the stop pipe tells
 * the server thread to end.
 */
#include "line_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace vek::test {

LineServer::LineServer(Transport transport) : transport_(transport) {
  if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (transport == Transport::kTcp) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // Port 0 stays in the zeroed address, so the system picks a free port, which getsockname then
    // reads back.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 4) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("listen");
    port_ = ntohs(addr.sin_port);
  } else {
    master_fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_fd_ < 0 || ::grantpt(master_fd_) != 0 || ::unlockpt(master_fd_) != 0)
      throw std::runtime_error("pty");
    pty_path_ = ::ptsname(master_fd_);
    // The master side passes bytes unchanged.
    termios t{};
    ::tcgetattr(master_fd_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_fd_, TCSANOW, &t);
  }
  // Started last, because the thread uses the descriptors set up above without a lock.
  thread_ = std::thread([this] { Serve(); });
}

LineServer::~LineServer() {
  // Nobody reads this byte, so the pipe stays readable: it ends ServeConnection's loop and then
  // Serve's as well.
  char c = 'x';
  (void)!::write(stop_pipe_[1], &c, 1);
  // Joining comes before closing, so the thread never polls a closed descriptor.
  thread_.join();
  for (int fd : {listen_fd_, master_fd_, stop_pipe_[0], stop_pipe_[1]})
    if (fd >= 0) ::close(fd);
}

std::string LineServer::Resource() const {
  if (transport_ == Transport::kTcp) return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
  return "ASRL" + pty_path_ + "::INSTR";
}

std::string LineServer::RawReceived() const {
  std::lock_guard<std::mutex> g(mutex_);
  return raw_;
}

void LineServer::Serve() {
  if (transport_ == Transport::kPty) {
    ServeConnection(master_fd_);
    return;
  }
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) return;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Clients are served one after another; a second one waits in the listen backlog until this
    // returns.
    ServeConnection(fd);
  }
}

void LineServer::ServeConnection(int fd) {
  std::string pending;
  char buf[4096];
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    if (p[1].revents) break;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    {
      // Recorded before the line is answered, so a client that has its reply finds the query in
      // RawReceived.
      std::lock_guard<std::mutex> g(mutex_);
      raw_.append(buf, static_cast<std::size_t>(n));
    }
    pending.append(buf, static_cast<std::size_t>(n));
    // One read may hold part of a line or several: "*IDN?\nTW" handles "*IDN?" and keeps "TW" for
    // the next read.
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      Handle(fd, line);
    }
  }
  // The destructor closes the pseudo-terminal master; an accepted socket belongs to this call.
  if (fd != master_fd_) ::close(fd);
}

void LineServer::Handle(int fd, const std::string& line) {
  std::string reply;
  if (line == "*IDN?") reply = kIdentity;
  else if (line == "TWO?") reply = "A\nB\n";
  else if (line == "LONG?") reply = "ABCDEFGH\n";
  if (reply.empty()) return;
  // A client may be gone before a busy machine lets this thread answer it:
  // that must not raise SIGPIPE and end the whole test process.
  if (fd == master_fd_)
    (void)!::write(fd, reply.data(), reply.size());
  else
    (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace vek::test
