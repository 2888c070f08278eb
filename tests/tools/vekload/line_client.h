#pragma once
// A bare client of the virtual load for transport tests: a loopback TCP
// socket or a raw pty slave, every read bounded by a time-out.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vek::vekload::test {

class LineClient {
 public:
  static LineClient Tcp(uint16_t port);
  static LineClient Pty(const std::string& path);  // opens the slave raw
  LineClient(LineClient&& other) noexcept;
  LineClient& operator=(LineClient&&) = delete;
  ~LineClient();

  bool ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // One line with its LF; nullopt on time-out or end of stream.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  // True when the peer closed the stream (read gives 0 or an error) in time.
  bool SeesEnd(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  void Close();

 private:
  explicit LineClient(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string pending_;
};

}  // namespace vek::vekload::test
