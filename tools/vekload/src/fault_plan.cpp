#include "fault_plan.h"

namespace vek::vekload::detail {

Outcome FaultPlan::Apply(std::optional<std::string> reply) {
  Outcome out;
  if (delay_countdown_ > 0 && --delay_countdown_ == 0 && reply) out.delay = delay_;
  if (drop_next_) {
    drop_next_ = false;
    out.drop = true;
    return out;
  }
  if (!reply) return out;
  if (no_reply_ > 0) {
    --no_reply_;
    return out;
  }
  if (replace_) {
    out.bytes = std::move(*replace_);
    replace_.reset();
    return out;
  }
  std::string line = std::move(*reply);
  if (truncate_) {
    if (line.size() > *truncate_) line.resize(*truncate_);
    truncate_.reset();
  }
  if (lengthen_) {
    if (line.size() + 1 < *lengthen_) line.append(*lengthen_ - line.size() - 1, 'X');
    lengthen_.reset();
  }
  out.bytes = line + "\n";
  return out;
}

}  // namespace vek::vekload::detail
