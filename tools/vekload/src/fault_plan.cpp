/*
 * Turns scheduled faults into the bytes, delay or connection drop for one received message. The
 * setters only store requests and Apply uses them up, so it must also run for messages without a
 * reply, or the countdowns slip. It settles timing first, then gathers the due lines, then alters
 * the reply and joins the pieces.
 */
#include "fault_plan.h"

#include <algorithm>

namespace vek::vekload::detail {

void FaultPlan::DelayRun(std::size_t n, std::size_t count, std::chrono::milliseconds delay) {
  // Apply decrements before it tests, so 0 is raised to 1 and both mean the next message.
  run_countdown_ = std::max<std::size_t>(n, 1);
  run_left_ = count;
  run_delay_ = delay;
}

void FaultPlan::Line(std::size_t n, std::string raw, LinePlace place) {
  lines_.push_back({std::max<std::size_t>(n, 1), std::move(raw), place});
}

void FaultPlan::Stream(std::size_t n, std::string unit) {
  stream_unit_ = std::move(unit);
  stream_countdown_ = n;
  streaming_ = n == 0 && !stream_unit_.empty();
}

Outcome FaultPlan::Apply(std::optional<std::string> reply) {
  Outcome out;
  if (delay_countdown_ > 0 && --delay_countdown_ == 0 && reply) out.delay = delay_;
  if (run_countdown_ > 0) --run_countdown_;
  // The countdown stays at 0 once reached, and only messages with a reply use up the run.
  if (run_countdown_ == 0 && run_left_ > 0 && reply) {
    out.delay = std::max(out.delay, run_delay_);
    --run_left_;
  }
  if (stream_countdown_ > 0 && --stream_countdown_ == 0) streaming_ = !stream_unit_.empty();

  std::string ahead, before, instead, after, behind;
  bool replaced = false;
  for (auto it = lines_.begin(); it != lines_.end();) {
    if (--it->countdown > 0) {
      ++it;
      continue;
    }
    switch (it->place) {
      case LinePlace::kAheadOfReply: ahead += it->raw; break;
      case LinePlace::kBeforeReply: before += it->raw; break;
      case LinePlace::kAfterReply: after += it->raw; break;
      case LinePlace::kBehindReply: behind += it->raw; break;
      case LinePlace::kInsteadOfReply:
        instead += it->raw;
        replaced = true;
        break;
    }
    it = lines_.erase(it);
  }

  // Due lines are already erased here, so a drop discards them, while a pending replacement or
  // truncation waits for a later reply.
  if (drop_next_) {
    drop_next_ = false;
    out.drop = true;
    return out;
  }
  out.lead = std::move(ahead);
  std::optional<std::string> sent;
  if (replaced) {
    sent = std::move(instead);
  } else if (reply) {
    if (no_reply_ > 0) {
      --no_reply_;
    } else if (replace_) {
      sent = std::move(*replace_);
      replace_.reset();
    } else {
      std::string line = std::move(*reply);
      if (truncate_) {
        if (line.size() > *truncate_) line.resize(*truncate_);
        truncate_.reset();
      }
      if (lengthen_) {
        // The target counts the LF: a 4-character line lengthened to 10 gains 5 X, making 9 plus
        // the LF.
        if (line.size() + 1 < *lengthen_) line.append(*lengthen_ - line.size() - 1, 'X');
        lengthen_.reset();
      }
      sent = line + "\n";
    }
  }
  if (!behind.empty()) out.behind = std::move(behind);
  if (!sent && before.empty() && after.empty()) {
    // A line behind a reply that did not go still goes, alone.
    if (out.behind) out.bytes = std::move(out.behind);
    out.behind.reset();
    return out;
  }
  out.bytes = before + sent.value_or(std::string()) + after;
  return out;
}

}  // namespace vek::vekload::detail
