#pragma once
// Faults injected into the replies of the next messages.
#include <cstddef>
#include <optional>
#include <string>

namespace vek::vekload::detail {

// What goes back for one message.
struct Outcome {
  std::optional<std::string> bytes;  // exactly what is sent
  bool drop = false;                 // close the connection instead
};

class FaultPlan {
 public:
  static constexpr const char* kMalformed = "#%@MALFORMED\n";

  // `reply` is the instrument's reply without its LF (nullopt: none).
  Outcome Apply(std::optional<std::string> reply);

  void NoReply(int n) { no_reply_ += n > 0 ? n : 0; }
  void Replace(std::string raw) { replace_ = std::move(raw); }
  void Truncate(std::size_t keep) { truncate_ = keep; }
  void Lengthen(std::size_t bytes) { lengthen_ = bytes; }
  void DropNext() { drop_next_ = true; }
  void Clear() { *this = FaultPlan{}; }

 private:
  int no_reply_ = 0;
  std::optional<std::string> replace_;
  std::optional<std::size_t> truncate_;
  std::optional<std::size_t> lengthen_;
  bool drop_next_ = false;
};

}  // namespace vek::vekload::detail
