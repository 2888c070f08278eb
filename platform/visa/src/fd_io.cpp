/*
 * Waits on a descriptor with poll, recomputing the time left from the same deadline on each round,
 * so signals do not extend the wait.
 */
#include "fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace vek::visa {

WaitResult WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, deadline.PollTimeout());
    if (rc < 0) {
      if (errno == EINTR) continue;
      return WaitResult::kError;
    }
    if (rc == 0) {
      if (deadline.Passed()) return WaitResult::kTimedOut;
      continue;  // woke early through rounding; wait the rest
    }
    if (p.revents & events) return WaitResult::kReady;
    if (p.revents & POLLHUP) return WaitResult::kHangUp;
    return WaitResult::kError;
  }
}

// Setting -1 makes a second call on the same variable harmless.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace vek::visa
