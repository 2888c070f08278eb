#pragma once
// Waiting on a file descriptor within a deadline, shared by the backends.
#include <poll.h>

#include "deadline.h"

namespace vek::visa {

enum class WaitResult { kReady, kTimedOut, kHangUp, kError };

// Waits for `events` (POLLIN or POLLOUT) on fd. A hang-up with input still
// pending reports kReady so the input is read first.
WaitResult WaitFor(int fd, short events, const Deadline& deadline);

// Closes fd, retrying nothing (close must not be retried on Linux).
void CloseFd(int& fd);

}  // namespace vek::visa
