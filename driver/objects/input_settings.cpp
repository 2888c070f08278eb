// A channel's settings: ranges, levels, protections, function, timers,
// response and switches, each in the command set of the channel's model. The
// commands, entries and limits are data (input_settings_tables.cpp); this file
// holds the few shapes that use them and the cases a dialect lacks.
#include <cmath>
#include <string>

#include "framework/attribute_access.h"
#include "framework/driver_session.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "objects/driver_root.h"
#include "objects/input.h"
#include "objects/input_settings_tables.h"
#include "objects/program_exchange.h"

namespace {

using namespace quvek::settings;

const IID& kInputIid = IidOf<IQuelmorVekInput>();

std::u16string Put(std::u16string_view property) { return u"put_" + std::u16string(property); }
std::u16string Get(std::u16string_view property) { return u"get_" + std::u16string(property); }

bool IsLegacy(const CQuelmorVekInput& in) { return IsLegacyModel(in.ModelType()); }
bool IsFrame(const CQuelmorVekInput& in) { return in.ModelType() == kModelType0Y; }

CStateCache* Entry(const CQuelmorVekInput& in, std::u16string_view name) {
  return name.empty() ? nullptr : in.Cache(name);
}

void Forget(const CQuelmorVekInput& in, std::u16string_view name) {
  if (CStateCache* entry = Entry(in, name)) entry->Invalidate();
}

void ForgetRangeDependent(const CQuelmorVekInput& in) {
  for (std::u16string_view name : RangeDependentEntries()) Forget(in, name);
}

HRESULT Refuse(std::u16string_view method, std::u16string_view value) {
  return ReportError(E_IVI_INVALID_VALUE, kInputIid, method, {value});
}
HRESULT RefuseLd(std::u16string_view method, long value) { return Refuse(method, quvek::text::FormatLd(value)); }
HRESULT NotSupported(std::u16string_view method) {
  return ReportError(E_IVI_PROPERTY_NOT_SUPPORTED, kInputIid, method);
}

// Runs `fn(access)` under the session lock once the channel is selected; a
// failed selection ends the operation. Nothing throws out.
template <class Fn>
HRESULT WithChannel(CQuelmorVekInput& in, std::u16string_view method, Fn&& fn) noexcept {
  CAttributeAccess* access = in.RootObject();
  if (!access) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, method);
  return quvek::sequence::ChannelExchange(&in, in.Session(), kInputIid, method, [&] { return fn(*access); });
}

// Selects the channel and ends with `result` (settings a dialect ignores or lacks).
HRESULT SelectOnly(CQuelmorVekInput& in, std::u16string_view method, HRESULT result) {
  return WithChannel(in, method, [&](CAttributeAccess&) {
    return result == E_IVI_PROPERTY_NOT_SUPPORTED ? NotSupported(method) : result;
  });
}

HRESULT MinMax(double* pMin, double* pMax, const MINMAX& limits, std::u16string_view method) {
  if (!pMin || !pMax) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  *pMin = limits.Minimum;
  *pMax = limits.Maximum;
  return S_OK;
}

// The commands of a real or switch setting in the channel's command set.
template <class Row>
const COMMANDS& CommandsOf(const CQuelmorVekInput& in, const Row& s) {
  return IsLegacy(in) ? s.Legacy : s.Scpi;
}

// --- Real settings ------------------------------------------------------------

HRESULT WriteReal(CQuelmorVekInput& in, RealProperty property, double value) {
  const REAL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    const MINMAX limits = LimitsOf(s.Limits, in.Model());
    return access.SetAttributeReal(Entry(in, c.Entry), c.Write, value, limits.Minimum, limits.Maximum, kInputIid,
                                   method);
  });
}

HRESULT ReadReal(CQuelmorVekInput& in, RealProperty property, double* pVal) {
  const REAL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    return access.GetAttributeReal(Entry(in, c.Entry), c.Read, pVal, s.ReadDefault, kInputIid, method);
  });
}

// The older set takes a resistance: the value sent is 1/conductance, checked
// between 1/maximum and 1/minimum of the conductance.
MINMAX ResistanceLimits(const CQuelmorVekInput& in) {
  const MINMAX siemens = LimitsOf(Limit::kConductance, in.Model());
  return {1.0 / siemens.Maximum, 1.0 / siemens.Minimum};
}

// A level that only applies on a trigger: no entry of its own, the setting it
// shadows is forgotten, and it goes out with every digit it needs.
HRESULT WriteTriggered(CQuelmorVekInput& in, RealProperty property, double value) {
  const REAL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  const bool resistance = IsLegacy(in) && property == RealProperty::kTriggeredConductance;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    Forget(in, s.Invalidates);
    if (!access.IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, method);
    const double sent = resistance ? 1.0 / value : value;
    const MINMAX limits = resistance ? ResistanceLimits(in) : LimitsOf(s.Limits, in.Model());
    // A conductance of 0 would be an infinite resistance: refused like any
    // value that is not finite.
    if (!std::isfinite(value) || !std::isfinite(sent) ||
        !access.CheckRangeReal(sent, limits.Minimum, limits.Maximum, true))
      return Refuse(method, quvek::text::FormatLf(resistance && std::isfinite(sent) ? sent : value));
    return access.SetAttributeString(nullptr, c.Write, FormatTriggerLevel(sent), kInputIid, method);
  });
}

// The older set's soft start and rise/fall time go out as a table index.
HRESULT WriteIndexedTime(CQuelmorVekInput& in, const COMMANDS& c, std::span<const double> times, double value,
                         std::u16string_view method) {
  if (!std::isfinite(value)) return Refuse(method, quvek::text::FormatLf(value));
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    const LONG last = static_cast<LONG>(times.size()) - 1;
    return access.SetAttributeInt(Entry(in, c.Entry), c.Write, IndexOfTime(times, value), 0, last, kInputIid, method);
  });
}

HRESULT ReadIndexedTime(CQuelmorVekInput& in, const COMMANDS& c, std::span<const double> times, double* pVal,
                        std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    LONG index = 0;
    const HRESULT hr = access.GetAttributeInt(Entry(in, c.Entry), c.Read, &index, 0, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = TimeOfIndex(times, index);
    return hr;
  });
}

// --- Switches -------------------------------------------------------------------

HRESULT WriteBool(CQuelmorVekInput& in, BoolProperty property, VARIANT_BOOL value) {
  const BOOL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    Forget(in, s.Invalidates);
    return access.SetAttributeInt(nullptr, c.Write, value ? 1 : 0, 0, 1, kInputIid, method);
  });
}

HRESULT ReadBool(CQuelmorVekInput& in, BoolProperty property, VARIANT_BOOL* pVal) {
  const BOOL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    LONG value = 0;
    const HRESULT hr = access.GetAttributeInt(nullptr, c.Read, &value, s.ReadDefault ? 1 : 0, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

// --- Words of the SCPI set ----------------------------------------------------------

HRESULT WriteWord(CQuelmorVekInput& in, WordProperty property, LONG value) {
  const WORD_SETTING& s = Setting(property);
  const std::u16string method = Put(s.Property);
  const std::string_view word = WordOfValue(s.Words, value);
  if (word.empty() || (property == WordProperty::kFunction && IsFrame(in) && value == kFunctionCP))
    return RefuseLd(method, value);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    CStateCache* entry = Entry(in, s.Scpi.Entry);
    const std::u16string wide = quvek::text::Widen(word);
    if (s.SkipWhenCached && entry && entry->EqualsString(wide)) return S_OK;
    if (s.ChangesRanges) ForgetRangeDependent(in);
    return access.SetAttributeString(entry, s.Scpi.Write, word, kInputIid, method);
  });
}

template <class Enum>
HRESULT ReadWord(CQuelmorVekInput& in, WordProperty property, Enum* pVal) {
  const WORD_SETTING& s = Setting(property);
  const std::u16string method = Get(s.Property);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    std::string word(s.ReadDefault);
    const HRESULT hr = access.GetAttributeString(Entry(in, s.Scpi.Entry), s.Scpi.Read, &word, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = static_cast<Enum>(ValueOfWord(s.Words, word));
    return hr;
  });
}

}  // namespace

// --- Channel coupling ------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Synchronized(VARIANT_BOOL newVal) {
  static constexpr std::u16string_view kMethod = u"put_Synchronized";
  if (!IsFrame(*this)) return newVal ? RefuseLd(kMethod, newVal) : S_OK;
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, kMethod);
  return m_pRoot->SetChannelCoupling(m_channel, newVal != 0);
}

HRESULT CQuelmorVekInput::get_Synchronized(VARIANT_BOOL* pVal) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_Synchronized");
  const bool coupled =
      IsFrame(*this) && m_pRoot && (m_pRoot->SynchronizedMask() & (1u << (static_cast<unsigned>(m_channel) % 32))) != 0;
  *pVal = coupled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// --- Ranges ------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CurrentRange(QuelmorVekRangeTypeEnum newVal) {
  if (!IsLegacy(*this)) return WriteWord(*this, WordProperty::kCurrentRange, newVal);
  static constexpr std::u16string_view kMethod = u"put_CurrentRange";
  // The older set has two current ranges: MEDIUM and HIGH are its high range.
  if (newVal < QuelmorVekRangeLow || newVal > QuelmorVekRangeHigh) return RefuseLd(kMethod, newVal);
  const LONG range = newVal == QuelmorVekRangeLow ? 0 : 1;
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    ForgetRangeDependent(*this);
    const COMMANDS& c = kLegacyCurrentRangeCommands;
    const HRESULT hr = access.SetAttributeInt(Entry(*this, c.Entry), c.Write, range, 0, 1, kInputIid, kMethod);
    if (FAILED(hr)) return hr;
    return access.SetAttributeInt(nullptr, kLegacyResistanceRange, range, 0, 1, kInputIid, kMethod);
  });
}

HRESULT CQuelmorVekInput::get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) {
  if (!IsLegacy(*this)) return ReadWord(*this, WordProperty::kCurrentRange, pVal);
  static constexpr std::u16string_view kMethod = u"get_CurrentRange";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    const COMMANDS& c = kLegacyCurrentRangeCommands;
    LONG range = 1;
    const HRESULT hr = access.GetAttributeInt(Entry(*this, c.Entry), c.Read, &range, 1, kInputIid, kMethod);
    if (SUCCEEDED(hr)) *pVal = range ? QuelmorVekRangeHigh : QuelmorVekRangeLow;
    return hr;
  });
}

HRESULT CQuelmorVekInput::put_VoltageRange(QuelmorVekRangeTypeEnum newVal) {
  if (IsLegacy(*this)) return SelectOnly(*this, u"put_VoltageRange", S_OK);
  return WriteWord(*this, WordProperty::kVoltageRange, newVal);
}

HRESULT CQuelmorVekInput::get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) {
  if (!IsLegacy(*this)) return ReadWord(*this, WordProperty::kVoltageRange, pVal);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_VoltageRange");
  *pVal = QuelmorVekRangeHigh;
  return S_OK;
}

// --- Current ---------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CurrentLimit(double newVal) {
  return WriteReal(*this, RealProperty::kCurrentLimit, newVal);
}
HRESULT CQuelmorVekInput::get_CurrentLimit(double* pVal) { return ReadReal(*this, RealProperty::kCurrentLimit, pVal); }

HRESULT CQuelmorVekInput::put_TriggeredCurrentLimit(double newVal) {
  return WriteTriggered(*this, RealProperty::kTriggeredCurrentLimit, newVal);
}
HRESULT CQuelmorVekInput::get_TriggeredCurrentLimit(double*) { return NotSupported(u"get_TriggeredCurrentLimit"); }

HRESULT CQuelmorVekInput::QueryCurrentLimitMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kCurrent, m_model), u"QueryCurrentLimitMinMax");
}
HRESULT CQuelmorVekInput::QueryOcpMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kOcp, m_model), u"QueryOcpMinMax");
}

HRESULT CQuelmorVekInput::put_OCP(double newVal) { return WriteReal(*this, RealProperty::kOcp, newVal); }
HRESULT CQuelmorVekInput::get_OCP(double* pVal) { return ReadReal(*this, RealProperty::kOcp, pVal); }

HRESULT CQuelmorVekInput::put_OCPBehavior(QuelmorVekProtectionBehaviorEnum newVal) {
  if (!IsLegacy(*this)) return WriteWord(*this, WordProperty::kOcpBehavior, newVal);
  // The older set only limits.
  return newVal == QuelmorVekProtectionLimit ? S_OK : RefuseLd(u"put_OCPBehavior", newVal);
}
HRESULT CQuelmorVekInput::get_OCPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) {
  if (!IsLegacy(*this)) return ReadWord(*this, WordProperty::kOcpBehavior, pVal);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_OCPBehavior");
  *pVal = QuelmorVekProtectionLimit;
  return S_OK;
}

// --- Power -------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_PowerLimit(double newVal) {
  // The frame regulates no power: the write is taken and ignored.
  if (IsFrame(*this)) return S_OK;
  return WriteReal(*this, RealProperty::kPowerLimit, newVal);
}
HRESULT CQuelmorVekInput::get_PowerLimit(double* pVal) {
  if (IsFrame(*this)) return NotSupported(u"get_PowerLimit");
  return ReadReal(*this, RealProperty::kPowerLimit, pVal);
}

HRESULT CQuelmorVekInput::QueryPowerLimitMinMax(double* pMin, double* pMax) {
  static constexpr std::u16string_view kMethod = u"QueryPowerLimitMinMax";
  if (IsFrame(*this)) return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kInputIid, kMethod);
  return MinMax(pMin, pMax, LimitsOf(Limit::kPower, m_model), kMethod);
}
HRESULT CQuelmorVekInput::QueryOppMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kOpp, m_model), u"QueryOppMinMax");
}

HRESULT CQuelmorVekInput::put_OPP(double newVal) { return WriteReal(*this, RealProperty::kOpp, newVal); }
HRESULT CQuelmorVekInput::get_OPP(double* pVal) { return ReadReal(*this, RealProperty::kOpp, pVal); }

HRESULT CQuelmorVekInput::put_OPPBehavior(QuelmorVekProtectionBehaviorEnum newVal) {
  if (!IsLegacy(*this)) return WriteWord(*this, WordProperty::kOppBehavior, newVal);
  return newVal == QuelmorVekProtectionLimit ? S_OK : RefuseLd(u"put_OPPBehavior", newVal);
}
HRESULT CQuelmorVekInput::get_OPPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) {
  if (!IsLegacy(*this)) return ReadWord(*this, WordProperty::kOppBehavior, pVal);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_OPPBehavior");
  *pVal = QuelmorVekProtectionLimit;
  return S_OK;
}

// --- Voltage ------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_VoltageLevel(double newVal) {
  return WriteReal(*this, RealProperty::kVoltageLevel, newVal);
}
HRESULT CQuelmorVekInput::get_VoltageLevel(double* pVal) { return ReadReal(*this, RealProperty::kVoltageLevel, pVal); }

HRESULT CQuelmorVekInput::QueryVoltageLevelMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kVoltage, m_model), u"QueryVoltageLevelMinMax");
}
HRESULT CQuelmorVekInput::QueryUvpMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kUvp, m_model), u"QueryUvpMinMax");
}

HRESULT CQuelmorVekInput::put_UVP(double newVal) {
  if (IsLegacy(*this)) return NotSupported(u"put_UVP");
  return WriteReal(*this, RealProperty::kUvp, newVal);
}
HRESULT CQuelmorVekInput::get_UVP(double* pVal) {
  if (!IsLegacy(*this)) return ReadReal(*this, RealProperty::kUvp, pVal);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_UVP");
  *pVal = 0;
  return S_OK;
}

HRESULT CQuelmorVekInput::put_UVPEnabled(VARIANT_BOOL newVal) {
  if (IsLegacy(*this)) return NotSupported(u"put_UVPEnabled");
  return WriteBool(*this, BoolProperty::kUvpEnabled, newVal);
}
HRESULT CQuelmorVekInput::get_UVPEnabled(VARIANT_BOOL* pVal) {
  if (!IsLegacy(*this)) return ReadBool(*this, BoolProperty::kUvpEnabled, pVal);
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_UVPEnabled");
  *pVal = VARIANT_FALSE;
  return S_OK;
}

// --- Conductance ------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Conductance(double newVal) {
  if (!IsLegacy(*this)) return WriteReal(*this, RealProperty::kConductance, newVal);
  static constexpr std::u16string_view kMethod = u"put_Conductance";
  const double ohms = 1.0 / newVal;
  // A conductance of 0 would be an infinite resistance.
  if (!std::isfinite(newVal) || !std::isfinite(ohms)) return Refuse(kMethod, quvek::text::FormatLf(newVal));
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    const COMMANDS& c = Setting(RealProperty::kConductance).Legacy;
    const MINMAX limits = ResistanceLimits(*this);
    return access.SetAttributeReal(Entry(*this, c.Entry), c.Write, ohms, limits.Minimum, limits.Maximum, kInputIid,
                                   kMethod);
  });
}

HRESULT CQuelmorVekInput::get_Conductance(double* pVal) {
  if (!IsLegacy(*this)) return ReadReal(*this, RealProperty::kConductance, pVal);
  static constexpr std::u16string_view kMethod = u"get_Conductance";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    const COMMANDS& c = Setting(RealProperty::kConductance).Legacy;
    double ohms = 0;
    const HRESULT hr = access.GetAttributeReal(Entry(*this, c.Entry), c.Read, &ohms, 0, kInputIid, kMethod);
    // No resistance at all (an empty answer) reads as no conductance.
    if (SUCCEEDED(hr)) *pVal = ohms == 0 ? 0 : 1.0 / ohms;
    return hr;
  });
}

HRESULT CQuelmorVekInput::put_TriggeredConductance(double newVal) {
  return WriteTriggered(*this, RealProperty::kTriggeredConductance, newVal);
}
HRESULT CQuelmorVekInput::get_TriggeredConductance(double*) { return NotSupported(u"get_TriggeredConductance"); }

HRESULT CQuelmorVekInput::QueryConductanceMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kConductance, m_model), u"QueryConductanceMinMax");
}

// --- Function ----------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Function(QuelmorVekFunctionEnum newVal) {
  if (!IsLegacy(*this)) return WriteWord(*this, WordProperty::kFunction, newVal);
  static constexpr std::u16string_view kMethod = u"put_Function";
  const LEGACY_FUNCTION* pair = LegacyFunction(newVal);
  if (!pair) return RefuseLd(kMethod, newVal);
  const WORD_SETTING& s = Setting(WordProperty::kFunction);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    ForgetRangeDependent(*this);
    CStateCache* entry = Entry(*this, s.Scpi.Entry);
    const std::u16string word = quvek::text::Widen(WordOfValue(s.Words, newVal));
    const bool cache = Session()->CurrentOptions().Cache;
    if (cache && entry && entry->EqualsString(word)) return S_OK;
    HRESULT hr = access.SetAttributeInt(nullptr, kLegacyFunctionBase, pair->Cccr, 1, 2, kInputIid, kMethod);
    if (SUCCEEDED(hr)) hr = access.SetAttributeInt(nullptr, kLegacyFunctionCv, pair->Cv, 0, 1, kInputIid, kMethod);
    // The pair cannot tell CP from CC: the word in the cache keeps it.
    if (SUCCEEDED(hr) && cache && entry) entry->SetString(word);
    return hr;
  });
}

HRESULT CQuelmorVekInput::get_Function(QuelmorVekFunctionEnum* pVal) {
  if (!IsLegacy(*this)) return ReadWord(*this, WordProperty::kFunction, pVal);
  static constexpr std::u16string_view kMethod = u"get_Function";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  const WORD_SETTING& s = Setting(WordProperty::kFunction);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    CStateCache* entry = Entry(*this, s.Scpi.Entry);
    bool cached = false;
    const std::u16string word = entry ? entry->GetString(&cached) : std::u16string();
    if (Session()->CurrentOptions().Cache && cached) {
      *pVal = static_cast<QuelmorVekFunctionEnum>(ValueOfWord(s.Words, quvek::text::Narrow(word)));
      return S_OK;
    }
    LONG cccr = 1, cv = 0;
    HRESULT hr = access.GetAttributeInt(nullptr, std::string(kLegacyFunctionBase) + "?", &cccr, 1, kInputIid, kMethod);
    if (SUCCEEDED(hr))
      hr = access.GetAttributeInt(nullptr, std::string(kLegacyFunctionCv) + "?", &cv, 0, kInputIid, kMethod);
    if (FAILED(hr)) return hr;
    if (const LONG function = LegacyFunctionOf(cccr, cv); function != 0)
      *pVal = static_cast<QuelmorVekFunctionEnum>(function);
    return S_OK;
  });
}

// --- Timers -------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CutoffTimer(LONG newVal) {
  static constexpr std::u16string_view kMethod = u"put_CutoffTimer";
  if (IsLegacy(*this)) return SelectOnly(*this, kMethod, S_OK);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    return access.SetAttributeInt(nullptr, kCutoffTimer, newVal, 0, kMaxCutoffTimer, kInputIid, kMethod);
  });
}

HRESULT CQuelmorVekInput::get_CutoffTimer(LONG* pVal) {
  static constexpr std::u16string_view kMethod = u"get_CutoffTimer";
  if (IsLegacy(*this)) return SelectOnly(*this, kMethod, E_IVI_PROPERTY_NOT_SUPPORTED);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    return access.GetAttributeInt(nullptr, std::string(kCutoffTimer) + "?", pVal, 0, kInputIid, kMethod);
  });
}

HRESULT CQuelmorVekInput::put_SoftStartTime(double newVal) {
  static constexpr std::u16string_view kMethod = u"put_SoftStartTime";
  const REAL_SETTING& s = Setting(RealProperty::kSoftStartTime);
  if (IsLegacy(*this)) return WriteIndexedTime(*this, s.Legacy, LegacySoftStartTimes(), newVal, kMethod);
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    return access.SetAttributeReal(Entry(*this, s.Scpi.Entry), s.Scpi.Write, newVal, 0, kMaxScpiSoftStart, kInputIid,
                                   kMethod);
  });
}

HRESULT CQuelmorVekInput::get_SoftStartTime(double* pVal) {
  const REAL_SETTING& s = Setting(RealProperty::kSoftStartTime);
  if (IsLegacy(*this)) return ReadIndexedTime(*this, s.Legacy, LegacySoftStartTimes(), pVal, u"get_SoftStartTime");
  return ReadReal(*this, RealProperty::kSoftStartTime, pVal);
}

HRESULT CQuelmorVekInput::QuerySoftStartTimeMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kSoftStart, m_model), u"QuerySoftStartTimeMinMax");
}

HRESULT CQuelmorVekInput::put_TrTf(double newVal) {
  static constexpr std::u16string_view kMethod = u"put_TrTf";
  if (!IsLegacy(*this)) return SelectOnly(*this, kMethod, S_OK);
  return WriteIndexedTime(*this, kLegacyTrTf, LegacyTrTfTimes(), newVal, kMethod);
}

HRESULT CQuelmorVekInput::get_TrTf(double* pVal) {
  static constexpr std::u16string_view kMethod = u"get_TrTf";
  if (!IsLegacy(*this)) return SelectOnly(*this, kMethod, E_IVI_PROPERTY_NOT_SUPPORTED);
  return ReadIndexedTime(*this, kLegacyTrTf, LegacyTrTfTimes(), pVal, kMethod);
}

HRESULT CQuelmorVekInput::put_CountTime(VARIANT_BOOL newVal) {
  if (IsLegacy(*this)) return SelectOnly(*this, u"put_CountTime", S_OK);
  return WriteBool(*this, BoolProperty::kCountTime, newVal);
}
HRESULT CQuelmorVekInput::get_CountTime(VARIANT_BOOL* pVal) {
  if (IsLegacy(*this)) return SelectOnly(*this, u"get_CountTime", E_IVI_PROPERTY_NOT_SUPPORTED);
  return ReadBool(*this, BoolProperty::kCountTime, pVal);
}

// --- Response -------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Response(LONG newVal) {
  static constexpr std::u16string_view kMethod = u"put_Response";
  const LONG type = ModelType();
  if (IsLegacy(*this) || IsFrame(*this)) return S_OK;
  if (type == kModelType6TL || type == kModelType6TK) {
    const RESPONSE_PAIR* pair = ResponsePair(newVal);
    if (!pair) return RefuseLd(kMethod, newVal);
    return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
      const std::string command = "FUNC:RESP:CV " + std::string(pair->Cv) + ";CR " + std::string(pair->Cr);
      return access.SendCommand(command, kInputIid, kMethod);
    });
  }
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    return access.SetAttributeInt(nullptr, kResponse, newVal, 0, kMaxResponse, kInputIid, kMethod);
  });
}

HRESULT CQuelmorVekInput::get_Response(LONG* pVal) {
  static constexpr std::u16string_view kMethod = u"get_Response";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  const LONG type = ModelType();
  if (IsLegacy(*this)) {
    *pVal = 0;
    return S_OK;
  }
  if (type == kModelType6TL || type == kModelType6TK) {
    return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
      std::string reply;
      const HRESULT hr = access.GetAttributeString(nullptr, kResponsePairQuery, &reply, kInputIid, kMethod);
      if (FAILED(hr)) return hr;
      // "<cv>;<cr>": a reply without both parts reads as 0.
      const std::size_t split = reply.find(';');
      const bool pair = split != std::string::npos && split > 0 && split + 1 < reply.size();
      *pVal =
          pair ? ResponseCode(std::string_view(reply).substr(0, split), std::string_view(reply).substr(split + 1)) : 0;
      return S_OK;
    });
  }
  return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
    return access.GetAttributeInt(nullptr, std::string(kResponse) + "?", pVal, 0, kInputIid, kMethod);
  });
}

// --- Slew rate ---------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_SlewRate(double newVal) {
  if (IsLegacy(*this)) return SelectOnly(*this, u"put_SlewRate", S_OK);
  return WriteReal(*this, RealProperty::kSlewRate, newVal);
}
HRESULT CQuelmorVekInput::get_SlewRate(double* pVal) {
  if (IsLegacy(*this)) return SelectOnly(*this, u"get_SlewRate", E_IVI_PROPERTY_NOT_SUPPORTED);
  return ReadReal(*this, RealProperty::kSlewRate, pVal);
}

HRESULT CQuelmorVekInput::QuerySlewRateMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kSlewRate, m_model), u"QuerySlewRateMinMax");
}

// --- Load switches ------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Enabled(VARIANT_BOOL newVal) { return WriteBool(*this, BoolProperty::kEnabled, newVal); }
HRESULT CQuelmorVekInput::get_Enabled(VARIANT_BOOL* pVal) { return ReadBool(*this, BoolProperty::kEnabled, pVal); }
HRESULT CQuelmorVekInput::put_Short(VARIANT_BOOL newVal) { return WriteBool(*this, BoolProperty::kShort, newVal); }
HRESULT CQuelmorVekInput::get_Short(VARIANT_BOOL* pVal) { return ReadBool(*this, BoolProperty::kShort, pVal); }
HRESULT CQuelmorVekInput::put_TriggeredEnabled(VARIANT_BOOL newVal) {
  return WriteBool(*this, BoolProperty::kTriggeredEnabled, newVal);
}
HRESULT CQuelmorVekInput::get_TriggeredEnabled(VARIANT_BOOL* pVal) {
  return ReadBool(*this, BoolProperty::kTriggeredEnabled, pVal);
}
