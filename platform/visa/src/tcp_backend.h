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

}  // namespace vek::visa
