/*
 * Accepts clients on the loopback interface and runs a stream session for each. Start opens the
 * socket and launches one accept thread, which either serves clients itself, one after another, or
 * hands each to a thread of its own. Waits are short polls that look at stop_, which is how Stop
 * ends the accept loop and the sessions alike.
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vek::vekload::detail {
namespace {

[[noreturn]] void Fail(int fd, const char* what) {
  // errno is saved first because close may overwrite it.
  const int err = errno;
  if (fd >= 0) ::close(fd);
  throw std::system_error(err, std::generic_category(), what);
}

}  // namespace

uint16_t TcpServer::Start(uint16_t port) {
  if (thread_.joinable()) throw std::logic_error("vekload: TCP already serving");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) Fail(-1, "vekload: socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail(fd, "vekload: bind");
  if (::listen(fd, 4) != 0) Fail(fd, "vekload: listen");
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose a port, so the real number is read back from the socket.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) Fail(fd, "vekload: getsockname");
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  // The descriptor and the cleared flag must be in place before the thread starts, since Run reads
  // both at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return port_;
}

// The join comes before the close because the accept thread polls the descriptor until it ends. A
// repeated call finds nothing left to do, so the destructor may follow an explicit Stop.
void TcpServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  port_ = 0;
}

// Blocks until the session ends and owns the client descriptor. TCP_NODELAY sends short replies
// without waiting to fill a segment.
void TcpServer::Serve(int client) {
  const int one = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ServeStream(client, true, stop_, hooks_);
  ::shutdown(client, SHUT_RDWR);
  ::close(client);
}

void TcpServer::Run() {
  if (clients_ > 1) return RunShared();
  while (!stop_.load()) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    // Nothing is accepted during this call, so other clients wait in the listen queue.
    Serve(client);
  }
}

void TcpServer::RunShared() {
  std::list<std::thread> threads;
  while (!stop_.load()) {
    {
      // A free place is awaited before accepting, which leaves surplus clients in the listen
      // queue. The wait is timed so that stop_ is still checked while all places are taken.
      std::unique_lock<std::mutex> lock(served_mutex_);
      if (!served_changed_.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return serving_ < clients_; }))
        continue;
    }
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    {
      // Counted here and not in the new thread, which might start too late for the next check of
      // the limit.
      std::lock_guard<std::mutex> lock(served_mutex_);
      ++serving_;
    }
    threads.emplace_back([this, client] {
      Serve(client);
      std::lock_guard<std::mutex> lock(served_mutex_);
      --serving_;
      served_changed_.notify_all();
    });
  }
  // The threads use this object's members, so all must end before Run returns and Stop can finish.
  for (std::thread& t : threads) t.join();
}

}  // namespace vek::vekload::detail
