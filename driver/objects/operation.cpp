// IIviDriverOperation of the root: the session options after Initialize.
#include "com/bstr.h"
#include "objects/driver_root.h"

namespace {

const IID& kOperationIid = IidOf<IIviDriverOperation>();

// Writes the COM form of the value, -1 for true and 0 for false. A null pointer returns E_POINTER
// without an error report.
HRESULT GiveBool(bool value, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// A null text is a success with a null result, meaning that there is no text. A null from the
// allocation becomes E_OUTOFMEMORY, so the two cases stay distinct for the caller.
HRESULT GiveText(const std::u16string* text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!text) return S_OK;
  *out = vek::com::AllocBstr(*text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// RecordCoercions and InterchangeCheck cannot be switched on.
HRESULT RefuseTrue(VARIANT_BOOL value, std::u16string_view method) {
  // Writing False succeeds, because it asks for the state these options already have.
  if (!value) return S_OK;
  return ReportError(E_IVI_VALUE_NOT_SUPPORTED, kOperationIid, method, {u"True"});
}

}  // namespace

HRESULT CQuelmorVek::get_LogicalName(BSTR* pVal) {
  // Comes before the pointer check in GiveText, so a null pointer before Initialize yields the
  // not-initialized error.
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kOperationIid, u"get_LogicalName");
  const std::u16string& name = m_driverSession.LogicalName();
  // An empty name means that no logical name was used, and is returned as null, not as an empty
  // text.
  return GiveText(name.empty() ? nullptr : &name, pVal);
}

HRESULT CQuelmorVek::get_IoResourceDescriptor(BSTR* pVal) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kOperationIid, u"get_IoResourceDescriptor");
  return GiveText(&m_driverSession.ResourceDescriptor(), pVal);
}

HRESULT CQuelmorVek::get_Cache(VARIANT_BOOL* pVal) { return GiveBool(m_driverSession.CurrentOptions().Cache, pVal); }

HRESULT CQuelmorVek::put_Cache(VARIANT_BOOL newVal) {
  // Set before the invalidation, so the option stays off even if that step reports a failure. Any
  // nonzero value counts as true.
  m_driverSession.CurrentOptions().Cache = newVal != 0;
  if (newVal) return S_OK;
  // Switching the cache off drops what it holds, so old values cannot come back when it is
  // switched on again.
  return GuardedCall(kOperationIid, u"put_Cache", [&] { InvalidateAll(); });
}

HRESULT CQuelmorVek::get_InterchangeCheck(VARIANT_BOOL* pVal) { return GiveBool(false, pVal); }
HRESULT CQuelmorVek::put_InterchangeCheck(VARIANT_BOOL newVal) { return RefuseTrue(newVal, u"put_InterchangeCheck"); }

HRESULT CQuelmorVek::get_QueryInstrumentStatus(VARIANT_BOOL* pVal) {
  return GiveBool(m_driverSession.CurrentOptions().QueryInstrStatus, pVal);
}
HRESULT CQuelmorVek::put_QueryInstrumentStatus(VARIANT_BOOL newVal) {
  m_driverSession.CurrentOptions().QueryInstrStatus = newVal != 0;
  return S_OK;
}

HRESULT CQuelmorVek::get_RangeCheck(VARIANT_BOOL* pVal) {
  return GiveBool(m_driverSession.CurrentOptions().RangeCheck, pVal);
}
HRESULT CQuelmorVek::put_RangeCheck(VARIANT_BOOL newVal) {
  m_driverSession.CurrentOptions().RangeCheck = newVal != 0;
  return S_OK;
}

HRESULT CQuelmorVek::get_RecordCoercions(VARIANT_BOOL* pVal) { return GiveBool(false, pVal); }
HRESULT CQuelmorVek::put_RecordCoercions(VARIANT_BOOL newVal) { return RefuseTrue(newVal, u"put_RecordCoercions"); }

HRESULT CQuelmorVek::get_Simulate(VARIANT_BOOL* pVal) { return GiveBool(Simulating(), pVal); }

HRESULT CQuelmorVek::put_Simulate(VARIANT_BOOL newVal) {
  // Simulation can be switched on at any time, but a write of False is accepted only while the
  // driver is not initialized.
  if (!newVal && IsInitialized())
    return ReportError(E_IVI_CANNOT_CHANGE_SIMULATION_STATE, kOperationIid, u"put_Simulate");
  m_driverSession.CurrentOptions().Simulate = newVal != 0;
  return S_OK;
}

HRESULT CQuelmorVek::get_DriverSetup(BSTR* pVal) {
  const auto& setup = m_driverSession.CurrentOptions().DriverSetup;
  // The setup is optional: null is returned when there is none, while an empty setup that was
  // given still passes as a text.
  return GiveText(setup ? &*setup : nullptr, pVal);
}

HRESULT CQuelmorVek::InvalidateAllAttributes() {
  return GuardedCall(kOperationIid, u"InvalidateAllAttributes", [&] { InvalidateAll(); });
}

HRESULT CQuelmorVek::ClearInterchangeWarnings() {
  return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kOperationIid, u"ClearInterchangeWarnings");
}
// The out parameter is not written, so a caller must not read it after this error.
HRESULT CQuelmorVek::GetNextInterchangeWarning(BSTR*) {
  return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kOperationIid, u"GetNextInterchangeWarning");
}
HRESULT CQuelmorVek::ResetInterchangeCheck() {
  return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kOperationIid, u"ResetInterchangeCheck");
}
// As with the warnings above, the out parameter stays untouched.
HRESULT CQuelmorVek::GetNextCoercionRecord(BSTR*) {
  return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kOperationIid, u"GetNextCoercionRecord");
}
