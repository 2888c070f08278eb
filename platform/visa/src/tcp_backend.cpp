#include "tcp_backend.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fd_io.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

class TcpBackend final : public Backend {
 public:
  explicit TcpBackend(int fd) : fd_(fd) {}
  ~TcpBackend() override { CloseFd(fd_); }

  void Write(std::string_view data, const Deadline& deadline) override {
    // The kernel takes the first write after the peer's close and only a
    // later one fails; a connection seen gone stays gone at once.
    if (lost_) Fail(E_VISA_CONN_LOST);
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        switch (WaitFor(fd_, POLLOUT, deadline)) {
          case WaitResult::kReady: continue;
          case WaitResult::kTimedOut: Fail(E_VISA_TMO);
          case WaitResult::kHangUp: Lost();
          case WaitResult::kError: Fail(E_VISA_IO);
        }
      }
      FailFromErrno();
    }
  }

  void SetTimeout(LONG ms) override {
    timeout_ms_ = ms;
    receive_timeout_set_ = false;
    const LONG wait = SocketReceiveWait(ms);
    if (wait == 0) return;  // reads wait in poll alone (or, for 0, not at all)
    // The socket is this session's alone: what it holds still holds (a
    // look for waiting input goes to 0 and back).
    if (wait == applied_wait_) {
      receive_timeout_set_ = true;
      return;
    }
    timeval tv{};  // zero: wait for ever
    if (wait > 0) {
      tv.tv_sec = wait / 1000;
      tv.tv_usec = (wait % 1000) * 1000;
    }
    receive_timeout_set_ = ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
    applied_wait_ = receive_timeout_set_ ? wait : 0;
  }

  // A query's reply in one call: the receive waits by itself, for the part
  // of the time-out the socket's receive time-out is given. When that passes
  // (or a signal cuts it short), poll waits the rest of the deadline, which
  // runs from the start of the read.
  ReadResult ReadStart(std::span<char> buffer, const Deadline& deadline) override {
    if (timeout_ms_ != 0 && !receive_timeout_set_) return ReadSome(buffer, deadline);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), timeout_ms_ == 0 ? MSG_DONTWAIT : 0);
    if (n > 0) return {static_cast<std::size_t>(n), false};
    if (n == 0) Lost();  // the peer closed
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) FailFromErrno();
    if (timeout_ms_ == 0) Fail(E_VISA_TMO);
    return ReadSome(buffer, deadline);
  }

  ReadResult ReadSome(std::span<char> buffer, const Deadline& deadline) override {
    // Called only when more input is needed, so wait first: a reply is
    // rarely there already.
    for (;;) {
      switch (WaitFor(fd_, POLLIN, deadline)) {
        case WaitResult::kReady: break;
        case WaitResult::kTimedOut: Fail(E_VISA_TMO);
        case WaitResult::kHangUp: Lost();
        case WaitResult::kError: FailFromErrno();
      }
      ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n > 0) return {static_cast<std::size_t>(n), false};
      if (n == 0) Lost();  // the peer closed
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) FailFromErrno();
    }
  }

  bool EndsAtLineFeed() const override { return true; }
  bool NeedsLineFeedOnWrite() const override { return true; }

  bool InputReady() override {
    int pending = 0;
    return ::ioctl(fd_, FIONREAD, &pending) == 0 && pending > 0;
  }

  // A serial line behind a socket (an alias with the serial type): its flush
  // must drop what has arrived, as a serial line's does. Only what is there
  // now goes; input that comes later is kept.
  void DiscardInput() override {
    int pending = 0;
    if (::ioctl(fd_, FIONREAD, &pending) != 0) return;
    char scratch[4096];
    while (pending > 0) {
      ssize_t n = ::recv(fd_, scratch, std::min(sizeof scratch, static_cast<std::size_t>(pending)), MSG_DONTWAIT);
      if (n > 0) {
        pending -= static_cast<int>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return;  // a failure shows at the next read
    }
  }

 private:
  [[noreturn]] void Lost() {
    lost_ = true;
    Fail(E_VISA_CONN_LOST);
  }

  [[noreturn]] void FailFromErrno() {
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN || errno == ECONNABORTED) Lost();
    Fail(E_VISA_IO);
  }

  int fd_;
  bool lost_ = false;
  LONG timeout_ms_ = 0;
  bool receive_timeout_set_ = false;
  LONG applied_wait_ = 0;  // the socket's receive time-out (0: none set yet)
};

struct ConnectFailure {
  HRESULT code = E_VISA_RSRC_NFOUND;
  std::string cause;
};

// One non-blocking connect; returns the socket or -1 with `failure` set.
int ConnectOne(const addrinfo& ai, const Deadline& deadline, const std::string& where, ConnectFailure* failure) {
  int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) {
    *failure = {E_VISA_SYSTEM_ERROR, "no socket for " + where + ": " + ErrnoText(errno)};
    return -1;
  }
  int rc = ::connect(fd, ai.ai_addr, ai.ai_addrlen);
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 && err == EINPROGRESS) {
    if (WaitFor(fd, POLLOUT, deadline) == WaitResult::kTimedOut) {
      *failure = {E_VISA_TMO, "no answer from " + where + " in time (a firewall, or the host is off)"};
      CloseFd(fd);
      return -1;
    }
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  }
  if (err != 0) {
    std::string cause = ErrnoText(err) + " at " + where;
    if (err == ECONNREFUSED) cause += "; is the instrument on, and is the port right?";
    *failure = {E_VISA_RSRC_NFOUND, std::move(cause)};
    CloseFd(fd);
    return -1;
  }
  int one = 1;
  // Queries are small: send each at once.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Connected: receives may block now, for the socket's receive time-out
  // (sends stay non-blocking call by call).
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

LONG SocketReceiveWait(LONG timeout_ms) {
  // Two ticks: the rounding up to whole ticks and the tick the timer fires on.
  constexpr LONG kTickSlack = 20;
  // Below this the receive would save nothing worth its late firing.
  constexpr LONG kLeastWait = 10;
  if (timeout_ms < 0) return -1;
  if (timeout_ms <= kTickSlack) return 0;
  // wait + wait / 7 + kTickSlack <= timeout: the wheel fires at most 8/63 late.
  const LONG wait = (timeout_ms - kTickSlack) / 8 * 7;
  return wait >= kLeastWait ? wait : 0;
}

std::unique_ptr<Backend> OpenTcpBackend(const ResourceAddress& address, const Deadline& deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string port = std::to_string(address.port);
  const int gai = ::getaddrinfo(address.host.c_str(), port.c_str(), &hints, &list);
  if (gai != 0 || !list) {
    std::string cause = "host " + address.host + " not found";
    if (gai == EAI_SYSTEM) cause += " (" + ErrnoText(errno) + ")";
    else if (gai != 0 && gai != EAI_NONAME) cause += std::string(" (") + ::gai_strerror(gai) + ")";
    Fail(E_VISA_RSRC_NFOUND, cause);
  }
  const std::string where = address.host + ":" + port;
  ConnectFailure failure{E_VISA_RSRC_NFOUND, "cannot connect to " + where};
  int fd = -1;
  for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) fd = ConnectOne(*ai, deadline, where, &failure);
  ::freeaddrinfo(list);
  if (fd < 0) Fail(failure.code, failure.cause);
  return std::make_unique<TcpBackend>(fd);
}

}  // namespace vek::visa
