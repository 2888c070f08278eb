#pragma once
// A TCP port on loopback that is bound but not listening: a connection to it
// is refused, and no other test can take the port meanwhile.
#include <string>

namespace vek::test {

class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  // 0 when no port could be bound.
  int port() const { return port_; }
  // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string Resource() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace vek::test
