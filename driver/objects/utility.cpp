// IIviDriverUtility of the root: reset, disable, self test, error query.
#include "com/bstr.h"
#include "framework/instrument_status.h"
#include "objects/driver_root.h"

namespace {
const IID& kUtilityIid = IidOf<IIviDriverUtility>();
}  // namespace

// Takes the session lock itself and lets failures out as exceptions, so callers wrap it in
// GuardedCall. The caches are invalidated after the sequence because the values they held describe
// the instrument before the reset.
void CQuelmorVek::ResetInstrument() {
  CSessionLock lock(m_driverSession);
  if (Simulating()) return;
  RunSequence(Sequence::kReset);
  InvalidateAll();
}

HRESULT CQuelmorVek::Reset() {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kUtilityIid, u"Reset");
  return GuardedCall(kUtilityIid, u"Reset", [&] { ResetInstrument(); });
}

HRESULT CQuelmorVek::ResetWithDefaults() {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kUtilityIid, u"ResetWithDefaults");
  // Held across both the reset and the restoring of options, so no other holder of the lock runs
  // between them. ResetInstrument locks the same session again on this thread, so the lock has to
  // allow nesting.
  CSessionLock lock(m_driverSession);
  // The reset's failure is the caller's to know; the options come back either way.
  const HRESULT hr = GuardedCall(kUtilityIid, u"ResetWithDefaults", [&] { ResetInstrument(); });
  // Comes last, so the reset still runs under the options in force at the time of the call.
  m_driverSession.CurrentOptions() = m_driverSession.InitialOptions();
  return hr;
}

HRESULT CQuelmorVek::Disable() {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kUtilityIid, u"Disable");
  return GuardedCall(kUtilityIid, u"Disable", [&] {
    CSessionLock lock(m_driverSession);
    // Leaves only the lambda; Disable then returns what GuardedCall makes of a normal finish.
    if (Simulating()) return;
    RunSequence(Sequence::kDisable);
  });
}

HRESULT CQuelmorVek::SelfTest(LONG* TestResult, BSTR* TestMessage) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kUtilityIid, u"SelfTest");
  // Either pointer may be null here, unlike in ErrorQuery.
  if (TestResult) *TestResult = 0;
  if (TestMessage) *TestMessage = nullptr;
  return E_IVI_NSUP_SELF_TEST;
}

HRESULT CQuelmorVek::ErrorQuery(LONG* ErrorCode, BSTR* ErrorMessage) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kUtilityIid, u"ErrorQuery");
  if (!ErrorCode || !ErrorMessage) return ReportError(E_IVI_NULL_POINTER, kUtilityIid, u"ErrorQuery");
  return GuardedCall(kUtilityIid, u"ErrorQuery", [&] {
    LONG code = 0;
    std::u16string text;
    // One call hands out at most one error; with none to take, the caller gets code 0, a null
    // message and no failure.
    if (TakeInstrumentError(m_instrumentIo, m_driverSession, m_model.TypeCode, code, text)) {
      *ErrorCode = code;
      *ErrorMessage = vek::com::AllocBstr(text);
    } else {
      *ErrorCode = 0;
      *ErrorMessage = nullptr;
    }
  });
}

HRESULT CQuelmorVek::LockObject() {
  // The missing initialization is reported ahead of the missing support.
  return ReportError(IsInitialized() ? E_IVI_METHOD_NOT_SUPPORTED : E_IVI_NOT_INITIALIZED, kUtilityIid,
                     u"LockObject");
}

HRESULT CQuelmorVek::UnlockObject() {
  return ReportError(IsInitialized() ? E_IVI_METHOD_NOT_SUPPORTED : E_IVI_NOT_INITIALIZED, kUtilityIid,
                     u"UnlockObject");
}
