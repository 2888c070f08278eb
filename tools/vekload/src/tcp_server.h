#pragma once
// The load's TCP port on 127.0.0.1. One client at a time: while one is
// served, further clients wait in the listen queue.
#include <atomic>
#include <cstdint>
#include <thread>

#include "stream_session.h"

namespace vek::vekload::detail {

class TcpServer {
 public:
  explicit TcpServer(SessionHooks hooks) : hooks_(std::move(hooks)) {}
  ~TcpServer() { Stop(); }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  uint16_t Start(uint16_t port);  // throws std::system_error
  void Stop();
  uint16_t port() const { return port_; }

 private:
  void Run();

  SessionHooks hooks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace vek::vekload::detail
