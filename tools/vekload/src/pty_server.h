#pragma once
// The load's serial line: a pseudo-terminal whose slave a serial client
// opens. The server keeps the slave open itself, so the line stays up while
// clients come and go; a dropped connection closes the terminal for good.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "stream_session.h"

namespace vek::vekload::detail {

class PtyServer {
 public:
  explicit PtyServer(SessionHooks hooks) : hooks_(std::move(hooks)) {}
  ~PtyServer() { Stop(); }
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  std::string Start();  // slave path; throws std::system_error
  void Stop();
  std::string path() const;

 private:
  void Run();
  void CloseTerminal();

  SessionHooks hooks_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  mutable std::mutex path_mutex_;
  std::string path_;
};

}  // namespace vek::vekload::detail
