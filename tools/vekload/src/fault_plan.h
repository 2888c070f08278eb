#pragma once
// Faults injected into the replies of the next messages.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vek::vekload::detail {

// What goes back for one message.
struct Outcome {
  std::optional<std::string> bytes;  // exactly what is sent
  std::string lead;                  // sent at once, ahead of a late `bytes`
  bool drop = false;                 // close the connection instead
  std::chrono::milliseconds delay{0};  // wait this long before sending
  std::optional<std::string> behind;   // sent in a write of its own after `bytes`
};

// Where an injected line goes relative to the reply of its message.
// kAheadOfReply goes out as soon as the message is in, however late its
// reply: a line the instrument sends after the query and before the reply.
enum class LinePlace { kBeforeReply, kAfterReply, kBehindReply, kInsteadOfReply, kAheadOfReply };

class FaultPlan {
 public:
  static constexpr const char* kMalformed = "#%@MALFORMED\n";

  // `reply` is the instrument's reply without its LF (nullopt: none).
  // Called once for every received message.
  Outcome Apply(std::optional<std::string> reply);

  void NoReply(int n) { no_reply_ += n > 0 ? n : 0; }
  void Replace(std::string raw) { replace_ = std::move(raw); }
  void Truncate(std::size_t keep) { truncate_ = keep; }
  void Lengthen(std::size_t bytes) { lengthen_ = bytes; }
  void DropNext() { drop_next_ = true; }
  // The reply to the n-th message from now (1: the next) goes out after
  // `delay`; a message without a reply delays nothing.
  void Delay(std::size_t n, std::chrono::milliseconds delay) {
    delay_countdown_ = n;
    delay_ = delay;
  }
  // `count` replies in a row, the first one the reply to the n-th message
  // from now or the first reply after it, each go out `delay` late.
  void DelayRun(std::size_t n, std::size_t count, std::chrono::milliseconds delay);
  // `raw` is sent with the n-th message from now, placed around its reply.
  void Line(std::size_t n, std::string raw, LinePlace place);
  // From the n-th message from now on (0: at once) `unit` is sent over and
  // over, until cleared.
  void Stream(std::size_t n, std::string unit);
  // The unit to send now while a stream runs.
  const std::string* StreamUnit() const { return streaming_ ? &stream_unit_ : nullptr; }
  void Clear() { *this = FaultPlan{}; }

 private:
  struct ScheduledLine {
    std::size_t countdown;
    std::string raw;
    LinePlace place;
  };

  int no_reply_ = 0;
  std::optional<std::string> replace_;
  std::optional<std::size_t> truncate_;
  std::optional<std::size_t> lengthen_;
  bool drop_next_ = false;
  std::size_t delay_countdown_ = 0;
  std::chrono::milliseconds delay_{0};
  std::size_t run_countdown_ = 0;
  std::size_t run_left_ = 0;
  std::chrono::milliseconds run_delay_{0};
  std::vector<ScheduledLine> lines_;
  std::size_t stream_countdown_ = 0;
  std::string stream_unit_;
  bool streaming_ = false;
};

}  // namespace vek::vekload::detail
