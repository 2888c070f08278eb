#include "VekStep.h"

#include <string>

#include "cobbet/ComError.h"

namespace vek::cobbet::detail {
namespace {

// Forms of the sync query: "*OPC?" two to seven times.
constexpr unsigned kSyncForms = 6;
constexpr unsigned kLeastRepeats = 2;

std::string Repeated(std::string_view item, unsigned times) {
  std::string out;
  for (unsigned i = 0; i < times; ++i) {
    if (i > 0) out += ';';
    out += item;
  }
  return out;
}

visa::SyncQuery LinkSyncQuery() {
  visa::SyncQuery sync;
  for (unsigned form = 0; form < kSyncForms; ++form)
    sync.forms.push_back({Repeated("*OPC?", kLeastRepeats + form) + "\n", Repeated("1", kLeastRepeats + form)});
  // The awaited reply is alone on its line or after bytes that never ended
  // theirs: not after more of a list of numbers, which makes it another reply.
  sync.continuing = "0123456789.;,+-eE ";
  return sync;
}

[[noreturn]] void Rethrow(const visa::StepError& e) {
  if (e.OutOfStep())
    throw CComError(E_VISA_TMO,
                    u"The instrument's replies are out of step with the link's queries, and they did not come "
                    u"back in step within the time-out.");
  throw CComError(e.Code(), e.Record());
}

}  // namespace

CVekStep::CVekStep() { m_Keeper.SetSyncQuery(LinkSyncQuery()); }

void CVekStep::BeforeWrite(bool query, bool inputChecked) {
  try {
    m_Keeper.BeforeWrite(query, inputChecked);
  } catch (const visa::StepError& e) {
    Rethrow(e);
  }
}

bool CVekStep::InputWaiting() {
  try {
    return m_Keeper.InputWaiting(true);
  } catch (const visa::StepError& e) {
    Rethrow(e);
  }
}

}  // namespace vek::cobbet::detail
