/*
 * Opens a pseudo-terminal and serves its master side on a thread. Start sets up both ends before
 * the thread exists; Stop raises stop_, joins the thread and then closes them. After a dropped
 * session the thread closes the terminal itself, and the cleared path tells Start that it may
 * begin again. Only the path is locked, because other threads may ask for it while Run works.
 */
#include "pty_server.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vek::vekload::detail {

std::string PtyServer::Start() {
  if (thread_.joinable()) {
    if (!path().empty()) throw std::logic_error("vekload: pty already serving");
    // Assigning to a std::thread that is still joinable would terminate the program, so the
    // finished one is joined first.
    thread_.join();  // the previous terminal was dropped
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) throw std::system_error(errno, std::generic_category(), "vekload: posix_openpt");
  std::vector<char> name(256);
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name.data(), name.size()) != 0) {
    // close may change errno, so it is saved first.
    const int err = errno;
    ::close(master);
    throw std::system_error(err, std::generic_category(), "vekload: pty set-up");
  }
  const int slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const int err = errno;
    ::close(master);
    throw std::system_error(err, std::generic_category(), "vekload: open pty slave");
  }
  // Raw mode turns off echo, line editing and CR/LF translation, so bytes pass unchanged.
  termios tio{};
  if (::tcgetattr(slave, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B19200);
    ::cfsetospeed(&tio, B19200);
    ::tcsetattr(slave, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  master_fd_ = master;
  slave_fd_ = slave;
  {
    std::lock_guard<std::mutex> lock(path_mutex_);
    path_ = name.data();
  }
  // An earlier Stop leaves this true, and Run would then return at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return path();
}

void PtyServer::Stop() {
  // Joining comes before closing, so the thread does not work on a closed descriptor.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  CloseTerminal();
}

std::string PtyServer::path() const {
  std::lock_guard<std::mutex> lock(path_mutex_);
  return path_;
}

void PtyServer::CloseTerminal() {
  {
    // The path goes first: a client that sees the line die finds it gone.
    std::lock_guard<std::mutex> lock(path_mutex_);
    path_.clear();
  }
  if (master_fd_ >= 0) ::close(master_fd_);
  if (slave_fd_ >= 0) ::close(slave_fd_);
  // Stop may come after the thread has already closed the terminal; -1 keeps it from closing a
  // number that has since been reused.
  master_fd_ = slave_fd_ = -1;
}

void PtyServer::Run() {
  while (!stop_.load()) {
    const SessionEnd end = ServeStream(master_fd_, false, stop_, hooks_);
    if (end == SessionEnd::kDropped) {
      CloseTerminal();  // the client sees the line go dead
      return;
    }
    // The pause keeps a lasting error from turning this loop into a busy one.
    if (end == SessionEnd::kError) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

}  // namespace vek::vekload::detail
