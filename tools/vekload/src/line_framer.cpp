/*
 * Gathers bytes until an LF completes a line; pending_ and skipping_ carry an unfinished line from
 * one Feed call to the next.
 */
#include "line_framer.h"

namespace vek::vekload::detail {

std::vector<std::string> LineFramer::Feed(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    if (!skipping_) {
      if (pending_.size() + part.size() > max_line_) {
        pending_.clear();
        skipping_ = true;
        ++overflows_;
      } else {
        pending_.append(part);
      }
    }
    if (lf == std::string_view::npos) break;
    if (!skipping_) {
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      lines.push_back(std::move(pending_));
    }
    // A moved-from string has unspecified content, so it is cleared before the next line starts.
    pending_.clear();
    skipping_ = false;
    bytes.remove_prefix(lf + 1);
  }
  return lines;
}

}  // namespace vek::vekload::detail
