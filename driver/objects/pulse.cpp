// A channel's pulse function.
#include "objects/pulse.h"

#include <cmath>
#include <limits>
#include <string>

#include "framework/attribute_access.h"
#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/instrument_status.h"
#include "framework/text.h"
#include "text/number_text.h"
#include "objects/driver_root.h"
#include "objects/input.h"

namespace {
// Checks a pulse setting and sends it as one command, and switches the pulse function on and off.
// The two public configure methods differ only in the PULSE_KIND they pass to Configure, which
// selects the channel, checks the arguments, writes, drops the stale cache entry and polls the
// status, in that order. The enable switch goes through the root's attribute calls instead. The
// session lock is held from channel selection to the end of each exchange, so the selection still
// applies when the command goes out.
const IID& kPulseIid = IidOf<IQuelmorVekPulse>();

// These bounds are the same for every model; the level bounds are asked of the input on each call.
constexpr double kMinFrequency = 1.0;
constexpr double kMaxFrequency = 20000.0;
constexpr double kMinDutyCycle = 2.0;
constexpr double kMaxDutyCycle = 98.0;
// Anything below half of the sixth decimal is lost: 0.0000004 goes out as 0.000000.
constexpr int kPulseDecimals = 6;
}  // namespace

// What differs between a current and a conductance pulse. Limits is a pointer to member, called on
// the attached input.
struct CQuelmorVekPulse::PULSE_KIND {
  std::u16string_view Method;
  HRESULT (CQuelmorVekInput::*Limits)(double*, double*);
  const char* Level;          // main level command
  const char* PulseLevel;     // second level inside the pulse group
  std::u16string_view Entry;  // the main level's cache entry
};

HRESULT CQuelmorVekPulse::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == kPulseIid ? S_OK : S_FALSE;
}

HRESULT CQuelmorVekPulse::ConfigureCurrentPulse(double Value1, double Value2, double Frequency, double DutyCycle) {
  static const PULSE_KIND kCurrent{u"ConfigureCurrentPulse", &CQuelmorVekInput::QueryCurrentLimitMinMax, "CURR",
                                   "LEV:CURR", u"CurrentLimit"};
  return Configure(kCurrent, Value1, Value2, Frequency, DutyCycle);
}

HRESULT CQuelmorVekPulse::ConfigureConductancePulse(double Value1, double Value2, double Frequency,
                                                    double DutyCycle) {
  static const PULSE_KIND kConductance{u"ConfigureConductancePulse", &CQuelmorVekInput::QueryConductanceMinMax, "COND",
                                       "LEV:COND", u"Conductance"};
  return Configure(kConductance, Value1, Value2, Frequency, DutyCycle);
}

HRESULT CQuelmorVekPulse::Configure(const PULSE_KIND& kind, double value1, double value2, double frequency,
                                    double dutyCycle) {
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kPulseIid, kind.Method);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kPulseIid, kind.Method); FAILED(hr)) return hr;
  // A bound that the limits query leaves unset stays infinite, so it excludes no finite value.
  double minimum = -std::numeric_limits<double>::infinity();
  double maximum = std::numeric_limits<double>::infinity();
  (m_pInput->*kind.Limits)(&minimum, &maximum);
  struct RANGE_CHECK {
    double Value, Low, High;
    std::u16string_view Name;
  };
  // The second level is bounded above by the first, so value1 is checked before it serves as a
  // limit. With limits 0 to 30 and value1 10, a value2 of 12 is refused although it lies within
  // the model's range.
  const RANGE_CHECK checks[] = {{value1, minimum, maximum, u"value1"},
                                {value2, minimum, value1, u"value2"},
                                {frequency, kMinFrequency, kMaxFrequency, u"Frequency"},
                                {dutyCycle, kMinDutyCycle, kMaxDutyCycle, u"DutyCycle"}};
  for (const RANGE_CHECK& c : checks) {
    // Values that are not numbers would be written as such: refused always.
    if (!std::isfinite(c.Value) || !m_pRoot->CheckRangeReal(c.Value, c.Low, c.High, true))
      return ReportError(E_IVI_INVALID_VALUE, kPulseIid, kind.Method,
                         {ParamText(quvek::text::FormatLf(c.Value), c.Name)});
  }
  // Placed after the checks, so bad arguments are refused even when nothing will be sent.
  if (IsLegacyModel(m_pInput->ModelType()) || m_pInput->Simulating()) return S_OK;
  return GuardedCall(kPulseIid, kind.Method, [&] {
    using vek::text::FormatFixed;
    // The ";:" returns to the command root, and the parts after DCYC stay inside the PULS group.
    // Current levels 10 and 2 at frequency 1000 and duty cycle 50 give "CURR 10.000000;:PULS:DCYC
    // 50.000000;FREQ 1000.000000;LEV:CURR 2.000000".
    const std::string command = std::string(kind.Level) + " " + FormatFixed(value1, kPulseDecimals) + ";:PULS:DCYC " +
                                FormatFixed(dutyCycle, kPulseDecimals) + ";FREQ " +
                                FormatFixed(frequency, kPulseDecimals) + ";" + kind.PulseLevel + " " +
                                FormatFixed(value2, kPulseDecimals);
    m_pIo->Write(command);
    // The main level was written past its cache entry, which may now hold an old value; without
    // this a later read could return it.
    if (CStateCache* entry = m_pInput->Cache(kind.Entry)) entry->Invalidate();
    PollInstrumentStatus(*m_pIo, *m_pSession, m_pInput->ModelType());
  });
}

HRESULT CQuelmorVekPulse::put_Enabled(VARIANT_BOOL newVal) {
  static constexpr std::u16string_view kMethod = u"put_Enabled";
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kPulseIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kPulseIid, kMethod); FAILED(hr)) return hr;
  // VARIANT_TRUE is -1, so the flag is mapped to 1 or 0 before it goes out.
  return m_pRoot->SetAttributeInt(nullptr, "PULS", newVal ? 1 : 0, 0, 1, kPulseIid, kMethod);
}

HRESULT CQuelmorVekPulse::get_Enabled(VARIANT_BOOL* pVal) {
  static constexpr std::u16string_view kMethod = u"get_Enabled";
  if (!m_pRoot || !m_pInput) return ReportError(E_IVI_NOT_INITIALIZED, kPulseIid, kMethod);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kPulseIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = m_pInput->SelectChannel(kPulseIid, kMethod); FAILED(hr)) return hr;
  LONG value = 0;
  HRESULT hr = m_pRoot->GetAttributeInt(nullptr, "PULS?", &value, 1, kPulseIid, kMethod);
  // The caller's variable is written only on success, and any nonzero answer becomes VARIANT_TRUE.
  if (SUCCEEDED(hr)) *pVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}
