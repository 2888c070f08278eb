// One program step: stored values and the one command that sends them.
#include "objects/step.h"

#include <cmath>

#include "framework/instrument_status.h"
#include "objects/input.h"
#include "objects/program.h"
#include "objects/program_exchange.h"

using namespace quvek::sequence;

namespace {

// Keeps a step's values in the object: setters only store and getters return what was stored, so
// nothing reaches the instrument until Send. Send gathers the fields, refuses numbers that are not
// finite and writes one command with the channel selected under the session lock.
const IID& kStepIid = IidOf<IQuelmorVekStep>();

template <class T>
HRESULT Read(T* pVal, T value, std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kStepIid, method);
  *pVal = value;
  return S_OK;
}

}  // namespace

HRESULT CQuelmorVekStep::InterfaceSupportsErrorInfo(REFIID riid) { return riid == kStepIid ? S_OK : S_FALSE; }

HRESULT CQuelmorVekStep::put_Value(double newVal) {
  // Stored unchecked: infinity or NaN is accepted here and refused only by Send.
  m_value = newVal;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Value(double* pVal) { return Read(pVal, m_value, u"get_Value"); }
HRESULT CQuelmorVekStep::put_Time(double newVal) {
  m_time = newVal;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Time(double* pVal) { return Read(pVal, m_time, u"get_Time"); }
HRESULT CQuelmorVekStep::put_Ramp(VARIANT_BOOL newVal) {
  // Any nonzero value counts as true, so a client that puts 1 reads back VARIANT_TRUE, which is
  // -1.
  m_ramp = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Ramp(VARIANT_BOOL* pVal) { return Read(pVal, AsVariantBool(m_ramp), u"get_Ramp"); }
HRESULT CQuelmorVekStep::put_Enabled(VARIANT_BOOL newVal) {
  m_enabled = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Enabled(VARIANT_BOOL* pVal) {
  return Read(pVal, AsVariantBool(m_enabled), u"get_Enabled");
}
HRESULT CQuelmorVekStep::put_Short(VARIANT_BOOL newVal) {
  m_short = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Short(VARIANT_BOOL* pVal) { return Read(pVal, AsVariantBool(m_short), u"get_Short"); }
HRESULT CQuelmorVekStep::put_Trigger(VARIANT_BOOL newVal) {
  m_trigger = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Trigger(VARIANT_BOOL* pVal) {
  return Read(pVal, AsVariantBool(m_trigger), u"get_Trigger");
}
HRESULT CQuelmorVekStep::put_Pause(VARIANT_BOOL newVal) {
  m_pause = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekStep::get_Pause(VARIANT_BOOL* pVal) { return Read(pVal, AsVariantBool(m_pause), u"get_Pause"); }

HRESULT CQuelmorVekStep::Send() {
  static constexpr std::u16string_view kMethod = u"Send";
  if (!m_pInput || !m_pSession || !m_pIo) return ReportError(E_IVI_NOT_INITIALIZED, kStepIid, kMethod);
  const LONG type = m_pInput->ModelType();
  const ProgramDialect dialect = DialectOf(type);
  STEP_FIELDS s;
  s.Number = m_number;
  s.Fast = m_fast;
  s.Value = m_value;
  s.Time = m_time;
  s.Ramp = m_ramp;
  s.Enabled = m_enabled;
  s.Short = m_short;
  s.Trigger = m_trigger;
  s.Pause = m_pause;
  // Read from the program on each Send, so a later change of its step time is picked up; without a
  // program it is 0.
  s.ProgramTime = m_pProgram ? m_pProgram->StepTime() : 0;
  // The message names the value if that is the number at fault, otherwise the time: value 5 with
  // time NaN reports the NaN.
  if (!StepIsFinite(dialect, s))
    return RefuseValue(kStepIid, kMethod, quvek::text::FormatLf(std::isfinite(s.Value) ? s.Time : s.Value));
  // Simulation ends here, after the check but before any lock or channel selection.
  if (m_pSession->CurrentOptions().Simulate) return S_OK;
  return ChannelExchange(m_pInput, m_pSession, kStepIid, kMethod, [&] {
    // The command text is a view into this buffer, so the buffer must live until Write returns.
    StepCommandBuffer command;
    m_pIo->Write(StepCommandText(command, dialect, s));
    PollInstrumentStatus(*m_pIo, *m_pSession, type);
  });
}
