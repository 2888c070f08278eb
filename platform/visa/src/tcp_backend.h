#pragma once
// TCPIP<b>::<host>::<port>::SOCKET: a TCP stream. A message ends with a line
// feed both ways: a read ends at LF (unless the session's termination
// character says otherwise) and a write gets LF appended when it does not end
// with one already.
#include <memory>

#include "backend.h"
#include "resource_name.h"

namespace vek::visa {

// Connects within the deadline; E_VISA_RSRC_NFOUND when the host is unknown or
// refuses, E_VISA_TMO when it does not answer in time.
std::unique_ptr<Backend> OpenTcpBackend(const ResourceAddress& address, const Deadline& deadline);

// How much of a read's time-out (ms) the socket's own receive time-out may
// wait, so that a reply that comes is taken in one receive: 0 for none (the
// read waits in poll alone), -1 for an infinite time-out. The kernel counts
// it in clock ticks (rounded up, and up to 10 ms each) and its timer wheel
// fires up to an eighth late, so it gets only what ends before the time-out
// even then; poll, which keeps to the time-out, waits the rest.
LONG SocketReceiveWait(LONG timeout_ms);

}  // namespace vek::visa
