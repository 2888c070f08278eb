#pragma once
// Runs test code in forked children with a hard time limit, so a test that
// checks behaviour between processes can never hang the suite.
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace vek::test {

// Exit status that marks a child killed for running too long.
inline constexpr int kChildTimedOut = -1;

// Forks one child that runs `body` and leaves with _exit(body()) (no
// destructors, no atexit handlers of the parent's copy). Returns its pid.
inline pid_t ForkChild(const std::function<int()>& body, unsigned limit_seconds = 60) {
  pid_t pid = fork();
  if (pid == 0) {
    alarm(limit_seconds);  // the default action of SIGALRM ends the child
    _exit(body());
  }
  return pid;
}

// Waits for `pid` until the deadline, then kills it. Returns the exit code,
// or kChildTimedOut / 128 + signal.
inline int WaitChild(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kChildTimedOut;
    }
    if (done < 0) return kChildTimedOut;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kChildTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A one-shot signal between processes (a pipe): Wait returns false on
// time-out or when the other end closed without signalling.
class ProcessSignal {
 public:
  ProcessSignal() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ProcessSignal() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  ProcessSignal(const ProcessSignal&) = delete;
  ProcessSignal& operator=(const ProcessSignal&) = delete;

  void Raise(int times = 1) {
    for (int i = 0; i < times; ++i) {
      const char byte = 1;
      if (write(fds_[1], &byte, 1) != 1) return;
    }
  }
  bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      fd_set read_set;
      FD_ZERO(&read_set);
      FD_SET(fds_[0], &read_set);
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeval timeout{static_cast<time_t>(left.count() / 1000000),
                      static_cast<suseconds_t>(left.count() % 1000000)};
      int ready = select(fds_[0] + 1, &read_set, nullptr, nullptr, &timeout);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char byte = 0;
      return read(fds_[0], &byte, 1) == 1;
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace vek::test
