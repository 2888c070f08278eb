#pragma once
// Cuts a byte stream into messages ended by LF (CR LF accepted).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek::vekload::detail {

class LineFramer {
 public:
  explicit LineFramer(std::size_t max_line = 1 << 20) : max_line_(max_line) {}

  // Complete lines, without the LF and a CR right before it. A line longer
  // than the limit is dropped up to its LF and counted for TakeOverflows().
  std::vector<std::string> Feed(std::string_view bytes);
  std::size_t TakeOverflows() {
    const std::size_t n = overflows_;
    overflows_ = 0;
    return n;
  }

 private:
  std::size_t max_line_;
  std::string pending_;
  bool skipping_ = false;
  std::size_t overflows_ = 0;
};

}  // namespace vek::vekload::detail
