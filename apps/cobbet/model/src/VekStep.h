#pragma once
// The link's replies kept in step with its queries by the VISA client's step
// keeper (visa/step_keeper.h), with the link's own sync query and its
// failures as the link reports them (CComError).
//
// The sync query is "*OPC?" two to seven times, a different number of times
// for each of the last few tries: its reply ("1;1;1") is one that no other
// query of the link gives, and a late reply to an earlier try is told from
// the one awaited.
#include <string_view>

#include "visa/step_keeper.h"
#include "visa/visacom.h"

namespace vek::cobbet::detail {

class CVekStep {
 public:
  CVekStep();

  bool InStep() const { return m_Keeper.InStep(); }
  void MarkOutOfStep() { m_Keeper.MarkOutOfStep(); }
  // A new session: in step, nothing owed.
  void Reset(IMessage* session) { m_Keeper.Attach(session); }

  // Before a message goes out: gets back in step when out of step, and before
  // a query also when input is waiting (`inputChecked`: the caller found
  // none just now), within the session's time-out. Throws CComError when it
  // cannot; the link stays out of step.
  void BeforeWrite(bool query, bool inputChecked = false);
  void AfterWrite(std::string_view message, bool query) { m_Keeper.AfterWrite(message, query); }
  void WriteFailed() { m_Keeper.WriteFailed(); }
  void ReplyRead(bool complete) { m_Keeper.ReplyRead(complete); }
  void ReadFailed() { m_Keeper.ReadFailed(); }

  // True when input is waiting on the session (also on the line). Throws
  // CComError when the session fails.
  bool InputWaiting();

 private:
  visa::StepKeeper m_Keeper;
};

}  // namespace vek::cobbet::detail
