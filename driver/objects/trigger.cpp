// The instrument's trigger: arm, fire, abort.
#include "objects/trigger.h"

#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/instrument_status.h"
#include "objects/driver_root.h"

namespace {
const IID& kTriggerIid = IidOf<IQuelmorVekTrigger>();

enum class Armed { kUnchanged, kSet, kCleared };
}  // namespace

struct CQuelmorVekTrigger::Operation {
  std::u16string_view method;
  const char* scpi;    // null: nothing to send
  const char* legacy;  // null: nothing to send
  // When set, an unarmed trigger skips the write, but the status poll still runs.
  bool onlyWhenArmed;
  Armed after;
};

HRESULT CQuelmorVekTrigger::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == kTriggerIid ? S_OK : S_FALSE;
}

HRESULT CQuelmorVekTrigger::Initiate() {
  // Legacy models are sent nothing here, yet m_armed is still set, and that is what lets a later
  // SendSoftwareTrigger write TRG.
  static const Operation kInitiate{u"Initiate", "INIT:IMM", nullptr, false, Armed::kSet};
  return Run(kInitiate);
}

HRESULT CQuelmorVekTrigger::SendSoftwareTrigger() {
  static const Operation kFire{u"SendSoftwareTrigger", "*TRG", "TRG", true, Armed::kCleared};
  return Run(kFire);
}

HRESULT CQuelmorVekTrigger::Abort() {
  static const Operation kAbort{u"Abort", "ABOR", "TRIGSTOP", false, Armed::kCleared};
  return Run(kAbort);
}

HRESULT CQuelmorVekTrigger::Run(const Operation& op) {
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kTriggerIid, op.method);
  CSessionLock lock(m_pSession);
  // A simulated call succeeds and leaves m_armed as it was.
  if (m_pRoot->Simulating()) return S_OK;
  return GuardedCall(kTriggerIid, op.method, [&] {
    const LONG type = m_pRoot->Model().TypeCode;
    const char* command = IsLegacyModel(type) ? op.legacy : op.scpi;
    if (command && (!op.onlyWhenArmed || m_armed)) m_pIo->Write(command);
    PollInstrumentStatus(*m_pIo, *m_pSession, type);
    // Reached only when neither the write nor the poll throws. Otherwise m_armed keeps its earlier
    // value, so a fire that failed can be repeated without another Initiate.
    if (op.after == Armed::kSet) m_armed = true;
    if (op.after == Armed::kCleared) m_armed = false;
  });
}
