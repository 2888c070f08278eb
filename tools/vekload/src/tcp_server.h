#pragma once
// The load's TCP port on 127.0.0.1. At most `clients` clients at a time
// (one, like the instrument, unless asked otherwise): further clients wait in
// the listen queue. Several clients share the one instrument, each getting
// the replies to its own messages.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

#include "stream_session.h"

namespace vek::vekload::detail {

class TcpServer {
 public:
  explicit TcpServer(SessionHooks hooks, std::size_t clients = 1)
      : hooks_(std::move(hooks)), clients_(clients < 1 ? 1 : clients) {}
  ~TcpServer() { Stop(); }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  uint16_t Start(uint16_t port);  // throws std::system_error
  void Stop();
  uint16_t port() const { return port_; }

 private:
  void Run();
  void Serve(int client);
  // With room for several clients: each is served on a thread of its own.
  void RunShared();

  SessionHooks hooks_;
  std::size_t clients_;
  std::mutex served_mutex_;
  std::condition_variable served_changed_;
  std::size_t serving_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vek::vekload::detail
