#pragma once
// Keeping the link's replies in step with its queries. Replies are matched to
// queries by order alone, so an exchange that failed (a write or read that
// failed, a reply cut at the read size or not of the shape its query gives)
// leaves the link out of step: a late reply, or the rest of one, may still
// come. The next exchange first gets back in step within the link's time-out,
// or fails: what is waiting is read and dropped, then a sync query goes out
// and everything up to its reply is dropped.
//
// The sync query is "*OPC?" several times over, a different number of times
// for each of the last few tries: its reply ("1;1;1") is one that no other
// query of the link gives, and a late reply to an earlier try is told from
// the one awaited. The tries whose replies have not come are kept across
// failures; a reply to one of them means the ones before it will not come.
#include <deque>
#include <string_view>

#include "visa/visacom.h"

namespace vek::cobbet::detail {

class CVekStep {
 public:
  bool InStep() const { return !m_OutOfStep; }
  void MarkOutOfStep() { m_OutOfStep = true; }
  // A new session: in step, nothing owed.
  void Reset();

  // Gets back in step when out of step, within `timeout` ms (the session's
  // time-out, which it has again afterwards). Throws CComError when it
  // cannot; the link stays out of step.
  void Ensure(IMessage* session, LONG timeout);

  // True when input is waiting on the session (where the session cannot
  // tell by itself, one character of it is taken to find out; the rest
  // stays). Throws CComError when the session fails.
  static bool InputWaiting(IMessage* session, LONG timeout);

 private:
  void Resync(IMessage* session, LONG timeout);
  // Takes `line` as the reply to an owed sync query when it is one; true
  // when it was the last one sent.
  bool TakeSyncReply(std::string_view line);

  bool m_OutOfStep = false;
  unsigned m_NextSync = 0;
  std::deque<unsigned> m_Owed;  // sync queries sent whose replies have not come, oldest first
};

}  // namespace vek::cobbet::detail
