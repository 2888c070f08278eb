#include "stream_session.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "line_framer.h"

namespace vek::vekload::detail {
namespace {

// A busy instrument: nothing else is read while it works on the reply.
// False when a stop request came first.
bool WaitOrStop(std::chrono::milliseconds delay, const std::atomic<bool>& stop) {
  const auto until = std::chrono::steady_clock::now() + delay;
  for (;;) {
    if (stop.load()) return false;
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(kPollMs)));
  }
}

// Sends what the stream has ready without waiting; `pending` keeps the
// part of a chunk the peer could not take yet, so units stay whole.
bool StreamSome(int fd, bool is_socket, std::string& pending) {
  const ssize_t n = is_socket ? ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                              : ::write(fd, pending.data(), pending.size());
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  pending.erase(0, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

bool WriteAll(int fd, bool is_socket, std::string_view data, const std::atomic<bool>& stop) {
  auto last_progress = std::chrono::steady_clock::now();
  while (!data.empty()) {
    if (stop.load()) return false;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (std::chrono::steady_clock::now() - last_progress > std::chrono::seconds(10)) return false;
      continue;
    }
    if (p.revents & (POLLERR | POLLNVAL)) return false;
    const ssize_t n = is_socket ? ::send(fd, data.data(), data.size(), MSG_NOSIGNAL)
                                : ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    last_progress = std::chrono::steady_clock::now();
  }
  return true;
}

SessionEnd ServeStream(int fd, bool is_socket, const std::atomic<bool>& stop, const SessionHooks& hooks) {
  LineFramer framer;
  std::vector<char> buffer(4096);
  std::string stream_pending;
  while (!stop.load()) {
    // An endless stream goes out in small chunks, about one a millisecond;
    // a chunk begun is finished, so units stay whole.
    const std::optional<std::string> unit = hooks.stream ? hooks.stream() : std::nullopt;
    if (unit && stream_pending.empty())
      while (stream_pending.size() < kStreamChunk) stream_pending += *unit;
    if (!stream_pending.empty() && !StreamSome(fd, is_socket, stream_pending)) return SessionEnd::kError;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, unit || !stream_pending.empty() ? 1 : kPollMs);
    if (ready < 0 && errno != EINTR) return SessionEnd::kError;
    if (ready <= 0) continue;
    if (p.revents & POLLNVAL) return SessionEnd::kError;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n == 0) return SessionEnd::kPeerClosed;
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      return is_socket ? SessionEnd::kPeerClosed : SessionEnd::kError;
    }
    // Acknowledge at once: a client that writes a command and then a query
    // holds the query back (Nagle) until the command is acknowledged, and a
    // command has no reply to carry the acknowledgement. The kernel turns
    // quick acknowledgement off again by itself, so it is set after each read.
    if (is_socket) {
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    for (const auto& line : framer.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) {
      const Outcome out = hooks.process(line);
      if (out.drop) return SessionEnd::kDropped;
      if (!out.lead.empty() && !WriteAll(fd, is_socket, out.lead, stop))
        return stop.load() ? SessionEnd::kStopped : SessionEnd::kError;
      if (out.bytes && out.delay.count() > 0 && !WaitOrStop(out.delay, stop)) return SessionEnd::kStopped;
      if (out.bytes && !stream_pending.empty()) {
        if (!WriteAll(fd, is_socket, stream_pending, stop)) return stop.load() ? SessionEnd::kStopped : SessionEnd::kError;
        stream_pending.clear();
      }
      if (out.bytes && !WriteAll(fd, is_socket, *out.bytes, stop))
        return stop.load() ? SessionEnd::kStopped : SessionEnd::kError;
      if (out.behind && !WriteAll(fd, is_socket, *out.behind, stop))
        return stop.load() ? SessionEnd::kStopped : SessionEnd::kError;
    }
    for (std::size_t i = framer.TakeOverflows(); i > 0; --i) hooks.overflow();
  }
  return SessionEnd::kStopped;
}

}  // namespace vek::vekload::detail
