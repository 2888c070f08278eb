#pragma once
// Serves one connected byte stream (a TCP client or the pty master): reads
// messages, hands them to the instrument and writes the replies. Every wait
// is a short poll, so a stop request is seen within 50 ms.
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fault_plan.h"

namespace vek::vekload::detail {

struct SessionHooks {
  std::function<Outcome(const std::string& line)> process;
  std::function<void()> overflow;  // a message longer than the line limit
  // While an endless stream runs: the unit to send over and over.
  std::function<std::optional<std::string>()> stream;
};

enum class SessionEnd { kPeerClosed, kDropped, kStopped, kError };

SessionEnd ServeStream(int fd, bool is_socket, const std::atomic<bool>& stop, const SessionHooks& hooks);

// Writes everything, giving up after 10 s without progress or on stop.
bool WriteAll(int fd, bool is_socket, std::string_view data, const std::atomic<bool>& stop);

constexpr int kPollMs = 50;
constexpr std::size_t kStreamChunk = 512;

}  // namespace vek::vekload::detail
