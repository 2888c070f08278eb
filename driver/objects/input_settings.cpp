// A channel's settings: ranges, levels, protections, function, timers,
// response and switches, each in the command set of the channel's model. The
// commands, entries, limits and what a set without a plain command does are
// data (input_settings_tables.cpp); this file holds the generic readers and
// writers that follow them, and the few shapes of the older set's conversions.
#include <cmath>
#include <optional>
#include <string>
#include <type_traits>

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

// Errors from these settings are reported under this one IID, including those of
// QuerySoftStartTimeMinMax, which belongs to IQuelmorVekInput2.
const IID& kInputIid = IidOf<IQuelmorVekInput>();

// Builds the method name for error reports: a row's property u"OCP" becomes u"put_OCP". The result
// owns its text, and callers keep it in a local so that the views handed down stay valid until the
// exchange has ended.
std::u16string Put(std::u16string_view property) { return u"put_" + std::u16string(property); }
std::u16string Get(std::u16string_view property) { return u"get_" + std::u16string(property); }

// An empty name marks a row without a cache entry and gives null, just as a name the channel does
// not have. Callers must expect null.
CStateCache* Entry(const CQuelmorVekInput& in, std::u16string_view name) {
  return name.empty() ? nullptr : in.Cache(name);
}

// Drops the remembered value so that it cannot answer a later read. A name without an entry is
// quietly skipped, which lets rows leave Invalidates empty.
void Forget(const CQuelmorVekInput& in, std::u16string_view name) {
  if (CStateCache* entry = Entry(in, name)) entry->Invalidate();
}

// Called when a range or function changes, because values remembered under the old range may no
// longer hold under the new one.
void ForgetRangeDependent(const CQuelmorVekInput& in) {
  for (std::u16string_view name : RangeDependentEntries()) Forget(in, name);
}

// The refused value travels as text and becomes the one parameter of the error message, so callers
// format it first.
HRESULT Refuse(std::u16string_view method, std::u16string_view value) {
  return ReportError(E_IVI_INVALID_VALUE, kInputIid, method, {value});
}
HRESULT RefuseLd(std::u16string_view method, long value) { return Refuse(method, quvek::text::FormatLd(value)); }
// Only reports the error. It selects no channel; where the selection has to come first, SelectOnly
// calls this from inside its exchange.
HRESULT NotSupported(std::u16string_view method) {
  return ReportError(E_IVI_PROPERTY_NOT_SUPPORTED, kInputIid, method);
}

// Runs `fn(access)` under the session lock once the channel is selected; a
// failed selection ends the operation. Nothing throws out.
template <class Fn>
HRESULT WithChannel(CQuelmorVekInput& in, std::u16string_view method, Fn&& fn) noexcept {
  // The root object doubles as the access to the instrument. It is null once Detach has run, so a
  // channel that outlives its root fails here before the session is used.
  CAttributeAccess* access = in.RootObject();
  if (!access) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, method);
  return quvek::sequence::ChannelExchange(&in, in.Session(), kInputIid, method, [&] { return fn(*access); });
}

// Selects the channel and ends with `result` (settings a command set ignores or lacks).
HRESULT SelectOnly(CQuelmorVekInput& in, std::u16string_view method, HRESULT result) {
  // The selection still takes place, so its failure wins over `result`. The unsupported case goes
  // through NotSupported to get its error report; other results are returned as they are.
  return WithChannel(in, method, [&](CAttributeAccess&) {
    return result == E_IVI_PROPERTY_NOT_SUPPORTED ? NotSupported(method) : result;
  });
}

// Answers from the limits it is given, without the lock or a selection. Both pointers are tested
// before either is written, so a null one never leaves half an answer.
HRESULT MinMax(double* pMin, double* pMax, const MINMAX& limits, std::u16string_view method) {
  if (!pMin || !pMax) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  *pMin = limits.Minimum;
  *pMax = limits.Maximum;
  return S_OK;
}

// The commands of a setting in the channel's command set.
template <class Row>
const COMMANDS& CommandsOf(const CQuelmorVekInput& in, const Row& s) {
  // Any set other than kLegacy uses the SCPI column. Readers and writers both choose their row
  // here, which keeps the command, entry and policy of one setting together.
  return in.Traits().Commands == CommandSet::kLegacy ? s.Legacy : s.Scpi;
}

// --- Settings a command set does not send ---------------------------------------

// The write of a setting whose policy sends nothing; none for the other policies.
template <class T>
std::optional<HRESULT> WriteWithoutCommand(CQuelmorVekInput& in, const COMMANDS& c, std::u16string_view method,
                                           T value) {
  // An empty result tells the caller to carry on with its own exchange. A returned HRESULT is
  // final, even when it is S_OK.
  switch (c.Handling) {
    // The value is dropped, but the channel is still selected, so a lost session or a failed
    // selection shows up as an error and not as S_OK.
    case Policy::kSelectThenIgnore:
    case Policy::kIgnoreFixedRead:
      return SelectOnly(in, method, S_OK);
    // Refused at once, without selecting the channel.
    case Policy::kNotSupported:
      return NotSupported(method);
    // Only the one value the set is fixed to is accepted, and nothing is sent. With Fixed = 0,
    // writing 0 gives S_OK and writing 5 is refused with "5" in the message.
    case Policy::kFixedValue:
      return static_cast<double>(value) == c.Fixed ? S_OK : RefuseLd(method, static_cast<long>(value));
    // Policies with a conversion of their own (resistance, time index, range pair, function pair)
    // land here too. Callers must branch to those before their plain write, or the unconverted
    // value would go out.
    default:
      return std::nullopt;
  }
}

// The read of a setting whose policy sends nothing; none for the other policies.
template <class T>
std::optional<HRESULT> ReadWithoutCommand(CQuelmorVekInput& in, const COMMANDS& c, std::u16string_view method,
                                          T* pVal) {
  // Mirrors WriteWithoutCommand: an empty result means the caller has to query the instrument
  // itself.
  switch (c.Handling) {
    // The write is accepted, but there is no value to give back, so the read selects the channel
    // and then reports the property as unsupported. pVal is not touched.
    case Policy::kSelectThenIgnore:
      return SelectOnly(in, method, E_IVI_PROPERTY_NOT_SUPPORTED);
    // These three answer with the row's constant and without any exchange. That includes
    // kNotSupported, whose writes are refused while its reads still succeed.
    case Policy::kIgnoreFixedRead:
    case Policy::kNotSupported:
    case Policy::kFixedValue:
      if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
      // The constant is a double and has to fit the caller's type. Fixed = 1 becomes VARIANT_TRUE
      // (-1) for a switch, the enumerator with value 1 for an enum, and plain 1 for a number.
      if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        *pVal = c.Fixed != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      else if constexpr (std::is_enum_v<T>)
        *pVal = static_cast<T>(static_cast<LONG>(c.Fixed));
      else
        *pVal = static_cast<T>(c.Fixed);
      return S_OK;
    default:
      return std::nullopt;
  }
}

// --- The older set's conversions ---------------------------------------------------

// The older set takes a resistance: the value sent is 1/conductance, checked
// between 1/maximum and 1/minimum of the conductance.
MINMAX ResistanceLimits(const CQuelmorVekInput& in) {
  // Inverting swaps the ends: 0.5 to 4 siemens becomes 0.25 to 2 ohms, so the ohm minimum comes
  // from the siemens maximum. Keeping the order would give an empty range.
  const MINMAX siemens = LimitsOf(Limit::kConductance, in.Model());
  return {1.0 / siemens.Maximum, 1.0 / siemens.Minimum};
}

HRESULT WriteResistance(CQuelmorVekInput& in, const COMMANDS& c, double value, std::u16string_view method) {
  // 0.5 siemens goes out as 2 ohms. Both numbers are tested below because each test misses a case:
  // infinity inverts to a finite 0, and 0 inverts to infinity.
  const double ohms = 1.0 / value;
  // A conductance of 0 would be an infinite resistance.
  if (!std::isfinite(value) || !std::isfinite(ohms)) return Refuse(method, quvek::text::FormatLf(value));
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // The limits are in ohms like the value, since the range check sees the inverted number and
    // not the caller's siemens.
    const MINMAX limits = ResistanceLimits(in);
    // The entry is handed ohms as well. ReadResistance uses the same entry and inverts what it
    // gets, so the unit must stay the same on both sides.
    return access.SetAttributeReal(Entry(in, c.Entry), c.Write, ohms, limits.Minimum, limits.Maximum, kInputIid,
                                   method);
  });
}

// Counterpart of WriteResistance: reads ohms through the same entry and hands back siemens, so a
// reply of 4 becomes 0.25. On failure *pVal keeps its old content.
HRESULT ReadResistance(CQuelmorVekInput& in, const COMMANDS& c, double* pVal, std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    double ohms = 0;
    const HRESULT hr = access.GetAttributeReal(Entry(in, c.Entry), c.Read, &ohms, 0, kInputIid, method);
    if (FAILED(hr)) return hr;
    // The instrument's resistance of 0 is an infinite conductance; the
    // simulated read's default of 0 stays 0.
    *pVal = ohms == 0 && in.Simulating() ? 0 : 1.0 / ohms;
    return hr;
  });
}

// The older set's soft start and rise/fall time go out as a table index.
HRESULT WriteIndexedTime(CQuelmorVekInput& in, const COMMANDS& c, double value, std::u16string_view method) {
  // Infinity and NaN have no place in a time table, so they are refused before the lookup and
  // before the channel is selected.
  if (!std::isfinite(value)) return Refuse(method, quvek::text::FormatLf(value));
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // The bounds are those of the index, not of the time: a table of 8 times allows 0 to 7. The
    // entry therefore deals in indexes, which ReadIndexedTime turns back into times.
    const LONG last = static_cast<LONG>(c.Times.size()) - 1;
    return access.SetAttributeInt(Entry(in, c.Entry), c.Write, IndexOfTime(c.Times, value), 0, last, kInputIid,
                                  method);
  });
}

// The caller gets the table's time for the index, so a time that was written can come back as the
// table's nearest equivalent and not digit for digit. *pVal is set only on success.
HRESULT ReadIndexedTime(CQuelmorVekInput& in, const COMMANDS& c, double* pVal, std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    LONG index = 0;
    const HRESULT hr = access.GetAttributeInt(Entry(in, c.Entry), c.Read, &index, 0, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = TimeOfIndex(c.Times, index);
    return hr;
  });
}

// The older set has two current ranges (MEDIUM and HIGH are its high range),
// and the resistance range follows the current range.
HRESULT WriteRangePair(CQuelmorVekInput& in, const COMMANDS& c, LONG value, std::u16string_view method) {
  // Checked before the mapping below, which would otherwise turn any stray number into the high
  // range.
  if (value < QuelmorVekRangeLow || value > QuelmorVekRangeHigh) return RefuseLd(method, value);
  const LONG range = value == QuelmorVekRangeLow ? 0 : 1;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // Comes before the first command, so the dependent values are already forgotten if one of the
    // two writes fails midway.
    ForgetRangeDependent(in);
    const HRESULT hr = access.SetAttributeInt(Entry(in, c.Entry), c.Write, range, 0, 1, kInputIid, method);
    if (FAILED(hr)) return hr;
    // Sent second and only after the current range was accepted, with the same 0 or 1. It has no
    // entry, so it goes out on each write that gets this far.
    return access.SetAttributeInt(nullptr, kLegacyResistanceRange, range, 0, 1, kInputIid, method);
  });
}

// The inverse of WriteRangePair, but not a full one: MEDIUM is written as 1, and 1 reads back as
// HIGH. Without a value from the instrument the default is 1, the high range.
template <class Enum>
HRESULT ReadRangePair(CQuelmorVekInput& in, const COMMANDS& c, Enum* pVal, std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    LONG range = 1;
    const HRESULT hr = access.GetAttributeInt(Entry(in, c.Entry), c.Read, &range, 1, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = static_cast<Enum>(range ? QuelmorVekRangeHigh : QuelmorVekRangeLow);
    return hr;
  });
}

HRESULT WriteFunctionPair(CQuelmorVekInput& in, const WORD_SETTING& s, const COMMANDS& c, LONG value,
                          std::u16string_view method) {
  // A function without a pair in the older set is refused before the channel is selected.
  const LEGACY_FUNCTION* pair = LegacyFunction(value);
  if (!pair) return RefuseLd(method, value);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // Happens before the comparison with the cached word, so writing the same function again still
    // clears the range-dependent entries.
    ForgetRangeDependent(in);
    // The entry holds the function's word while the instrument takes two numbers. That is why both
    // numbers are sent with a null entry and the word is stored by hand.
    CStateCache* entry = Entry(in, c.Entry);
    const CACHE_RECORD word = CStateCache::TextRecord(quvek::text::Widen(WordOfValue(s.Words, value)));
    const bool cache = in.Session()->CurrentOptions().Cache;
    // Skips both commands when the word is unchanged, but only while the Cache option is on; with
    // it off, the pair goes out each time.
    if (cache && entry && entry->Equals(word)) return S_OK;
    // No one answers from the old word while the pair is on its way.
    const CStateCache::Pending pending = entry ? entry->BeginStore(word) : CStateCache::Pending{};
    // The two halves go out in turn, the second only if the first succeeded. The word is completed
    // only after both, so a half-sent pair is never recorded as the current function.
    HRESULT hr = access.SetAttributeInt(nullptr, c.Write, pair->Cccr, 1, 2, kInputIid, method);
    if (SUCCEEDED(hr)) hr = access.SetAttributeInt(nullptr, kLegacyFunctionCv, pair->Cv, 0, 1, kInputIid, method);
    // The pair cannot tell CP from CC: the word in the cache keeps it.
    if (SUCCEEDED(hr) && cache && entry) entry->CompleteStore(pending, word);
    return hr;
  });
}

// Prefers the cached word, then asks for the two halves. What the pair yields is not stored: it
// cannot show CP, and storing it would replace the precise word with a guess.
template <class Enum>
HRESULT ReadFunctionPair(CQuelmorVekInput& in, const WORD_SETTING& s, const COMMANDS& c, Enum* pVal,
                         std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    CStateCache* entry = Entry(in, c.Entry);
    bool cached = false;
    const std::u16string word = entry ? entry->GetString(&cached) : std::u16string();
    // Both conditions matter: `cached` says the entry really held a word, and the option says it
    // may be used.
    if (in.Session()->CurrentOptions().Cache && cached) {
      *pVal = static_cast<Enum>(ValueOfWord(s.Words, quvek::text::Narrow(word)));
      return S_OK;
    }
    // These match the defaults passed to the two queries below, so a read that falls back on them
    // decodes the pair 1 and 0.
    LONG cccr = 1, cv = 0;
    HRESULT hr = access.GetAttributeInt(nullptr, c.Read, &cccr, 1, kInputIid, method);
    // The query is formed by adding "?" to the write command, and is sent only if the first half
    // was read.
    if (SUCCEEDED(hr))
      hr = access.GetAttributeInt(nullptr, std::string(kLegacyFunctionCv) + "?", &cv, 0, kInputIid, method);
    if (FAILED(hr)) return hr;
    if (const LONG function = LegacyFunctionOf(cccr, cv); function != 0) *pVal = static_cast<Enum>(function);
    return S_OK;
  });
}

// --- Real settings ------------------------------------------------------------

// A level that only applies on a trigger: no entry of its own, the setting it
// shadows is forgotten, and it goes out with every digit it needs.
HRESULT WriteTriggered(CQuelmorVekInput& in, const REAL_SETTING& s, const COMMANDS& c, double value,
                       std::u16string_view method) {
  // Only the older set's conductance is inverted here. This function handles that itself because
  // triggered settings never reach WriteResistance.
  const bool resistance = c.Handling == Policy::kResistance;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // Once the trigger fires, the remembered plain level is out of date, and no write will
    // announce it. Forgetting it here makes the next read ask the instrument.
    Forget(in, s.Invalidates);
    // The range check and the formatting are done here by hand, so the initialized state is tested
    // first; otherwise a closed session would be reported as a bad value.
    if (!access.IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, method);
    const double sent = resistance ? 1.0 / value : value;
    // The limits must be in the unit of `sent`. A refusal names the number that was compared: with
    // a limit of 50 ohms, 0.01 siemens is reported as 100. If the inversion gives no finite
    // number, as for 0, the caller's own value is named.
    const MINMAX limits = resistance ? ResistanceLimits(in) : LimitsOf(s.Limits, in.Model());
    // A conductance of 0 would be an infinite resistance: refused like any
    // value that is not finite.
    if (!std::isfinite(value) || !std::isfinite(sent) ||
        !access.CheckRangeReal(sent, limits.Minimum, limits.Maximum, true))
      return Refuse(method, quvek::text::FormatLf(resistance && std::isfinite(sent) ? sent : value));
    // Sent as text from FormatTriggerLevel and with a null entry, so a level that is only waiting
    // for its trigger is not remembered as the present one.
    return access.SetAttributeString(nullptr, c.Write, FormatTriggerLevel(sent), kInputIid, method);
  });
}

// Picks the path for a real setting by its row. The order counts: Triggered is tested first
// because such a row may also carry the resistance policy, and the converting policies come before
// the plain write, which would send siemens or seconds unconverted.
HRESULT WriteReal(CQuelmorVekInput& in, RealProperty property, double value) {
  const REAL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  if (s.Triggered) return WriteTriggered(in, s, c, value, method);
  if (c.Handling == Policy::kResistance) return WriteResistance(in, c, value, method);
  if (c.Handling == Policy::kTimeIndex) return WriteIndexedTime(in, c, value, method);
  if (auto hr = WriteWithoutCommand(in, c, method, value)) return *hr;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // The limits come from the channel's own model record, so the same property can have different
    // ranges on two channels.
    const MINMAX limits = LimitsOf(s.Limits, in.Model());
    return access.SetAttributeReal(Entry(in, c.Entry), c.Write, value, limits.Minimum, limits.Maximum, kInputIid,
                                   method);
  });
}

HRESULT ReadReal(CQuelmorVekInput& in, RealProperty property, double* pVal) {
  const REAL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  // Triggered levels can be written but not read, whatever the command set. The channel is not
  // selected.
  if (s.Triggered) return NotSupported(method);
  if (c.Handling == Policy::kResistance) return ReadResistance(in, c, pVal, method);
  if (c.Handling == Policy::kTimeIndex) return ReadIndexedTime(in, c, pVal, method);
  // Reached only by the plain policies and those that send nothing; the two converting ones have
  // already left above.
  if (auto hr = ReadWithoutCommand(in, c, method, pVal)) return *hr;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    return access.GetAttributeReal(Entry(in, c.Entry), c.Read, pVal, s.ReadDefault, kInputIid, method);
  });
}

// --- Switches -------------------------------------------------------------------

HRESULT WriteBool(CQuelmorVekInput& in, BoolProperty property, VARIANT_BOOL value) {
  const BOOL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  if (auto hr = WriteWithoutCommand(in, c, method, value)) return *hr;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // A switch may change another setting that is remembered. Its entry is dropped before the
    // command, so it is gone even if the write then fails.
    Forget(in, s.Invalidates);
    // VARIANT_TRUE is -1 and would fall outside the bounds 0 and 1, so anything but zero is sent
    // as 1.
    return access.SetAttributeInt(nullptr, c.Write, value ? 1 : 0, 0, 1, kInputIid, method);
  });
}

HRESULT ReadBool(CQuelmorVekInput& in, BoolProperty property, VARIANT_BOOL* pVal) {
  const BOOL_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  if (auto hr = ReadWithoutCommand(in, c, method, pVal)) return *hr;
  // Placed after the policy check, which tests the pointer itself where it writes through it.
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    LONG value = 0;
    const HRESULT hr = access.GetAttributeInt(nullptr, c.Read, &value, s.ReadDefault ? 1 : 0, kInputIid, method);
    // Any nonzero reply counts as on and is returned as VARIANT_TRUE, so callers that compare with
    // -1 work.
    if (SUCCEEDED(hr)) *pVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  });
}

// --- Whole numbers -------------------------------------------------------------------

HRESULT WriteInt(CQuelmorVekInput& in, IntProperty property, LONG value) {
  const INT_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  if (auto hr = WriteWithoutCommand(in, c, method, value)) return *hr;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    return access.SetAttributeInt(Entry(in, c.Entry), c.Write, value, s.Minimum, s.Maximum, kInputIid, method);
  });
}

// Uses the same entry as WriteInt. Policies that send nothing have answered before the channel is
// selected.
HRESULT ReadInt(CQuelmorVekInput& in, IntProperty property, LONG* pVal) {
  const INT_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  if (auto hr = ReadWithoutCommand(in, c, method, pVal)) return *hr;
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    return access.GetAttributeInt(Entry(in, c.Entry), c.Read, pVal, s.ReadDefault, kInputIid, method);
  });
}

// --- Enumerated settings: words of the SCPI set, the older set's own forms ------------

HRESULT WriteWord(CQuelmorVekInput& in, WordProperty property, LONG value) {
  const WORD_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Put(s.Property);
  if (c.Handling == Policy::kRangePair) return WriteRangePair(in, c, value, method);
  if (c.Handling == Policy::kFunctionPair) return WriteFunctionPair(in, s, c, value, method);
  if (auto hr = WriteWithoutCommand(in, c, method, value)) return *hr;
  const std::string_view word = WordOfValue(s.Words, value);
  // An empty word means the row's table has no such value. It is refused here, so an empty
  // argument is never sent.
  if (word.empty()) return RefuseLd(method, value);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    CStateCache* entry = Entry(in, c.Entry);
    const std::u16string wide = quvek::text::Widen(word);
    // For rows that ask for it, an unchanged word ends the write before the range-dependent
    // entries are cleared, and those stay usable.
    if (s.SkipWhenCached && entry && entry->EqualsString(wide)) return S_OK;
    // Follows the skip and precedes the command: only a real change clears the entries, and they
    // are cleared even if the send fails.
    if (s.ChangesRanges) ForgetRangeDependent(in);
    return access.SetAttributeString(entry, c.Write, word, kInputIid, method);
  });
}

// A template, because pVal points to a different enum for each property. The pair policies decode
// numbers, the plain path a word.
template <class Enum>
HRESULT ReadWord(CQuelmorVekInput& in, WordProperty property, Enum* pVal) {
  const WORD_SETTING& s = Setting(property);
  const COMMANDS& c = CommandsOf(in, s);
  const std::u16string method = Get(s.Property);
  if (c.Handling == Policy::kRangePair) return ReadRangePair(in, c, pVal, method);
  if (c.Handling == Policy::kFunctionPair) return ReadFunctionPair(in, s, c, pVal, method);
  if (auto hr = ReadWithoutCommand(in, c, method, pVal)) return *hr;
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, method);
  return WithChannel(in, method, [&](CAttributeAccess& access) {
    // Starts out as the row's default word, so a read that leaves it alone still decodes to a
    // defined value.
    std::string word(s.ReadDefault);
    const HRESULT hr = access.GetAttributeString(Entry(in, c.Entry), c.Read, &word, kInputIid, method);
    if (SUCCEEDED(hr)) *pVal = static_cast<Enum>(ValueOfWord(s.Words, word));
    return hr;
  });
}

}  // namespace

// --- Channel coupling ------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Synchronized(VARIANT_BOOL newVal) {
  static constexpr std::u16string_view kMethod = u"put_Synchronized";
  // Only channels in a frame can be coupled. Elsewhere switching it off is accepted as a no-op,
  // and switching it on is refused.
  if (Traits().Layout != ChannelLayout::kFrame) return newVal ? RefuseLd(kMethod, newVal) : S_OK;
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, kMethod);
  // Coupling concerns several channels, so the root keeps it, as a mask that get_Synchronized
  // reads. The channel holds no copy.
  return m_pRoot->SetChannelCoupling(m_channel, newVal != 0);
}

HRESULT CQuelmorVekInput::get_Synchronized(VARIANT_BOOL* pVal) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, u"get_Synchronized");
  // Each channel has one bit: channel 3 tests 1 << 3, that is 8. The remainder keeps the shift
  // below 32, where it would be undefined. Without a root the answer is "not coupled", not an
  // error.
  const bool coupled = Traits().Layout == ChannelLayout::kFrame && m_pRoot &&
                       (m_pRoot->SynchronizedMask() & (1u << (static_cast<unsigned>(m_channel) % 32))) != 0;
  *pVal = coupled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// --- Ranges ------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CurrentRange(QuelmorVekRangeTypeEnum newVal) {
  return WriteWord(*this, WordProperty::kCurrentRange, newVal);
}
HRESULT CQuelmorVekInput::get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) {
  return ReadWord(*this, WordProperty::kCurrentRange, pVal);
}
HRESULT CQuelmorVekInput::put_VoltageRange(QuelmorVekRangeTypeEnum newVal) {
  return WriteWord(*this, WordProperty::kVoltageRange, newVal);
}
HRESULT CQuelmorVekInput::get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) {
  return ReadWord(*this, WordProperty::kVoltageRange, pVal);
}

// --- Current ---------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CurrentLimit(double newVal) {
  return WriteReal(*this, RealProperty::kCurrentLimit, newVal);
}
HRESULT CQuelmorVekInput::get_CurrentLimit(double* pVal) { return ReadReal(*this, RealProperty::kCurrentLimit, pVal); }

HRESULT CQuelmorVekInput::put_TriggeredCurrentLimit(double newVal) {
  return WriteReal(*this, RealProperty::kTriggeredCurrentLimit, newVal);
}
// Always ends in "not supported", since ReadReal refuses triggered settings before it looks at
// pVal.
HRESULT CQuelmorVekInput::get_TriggeredCurrentLimit(double* pVal) {
  return ReadReal(*this, RealProperty::kTriggeredCurrentLimit, pVal);
}

// Like the other MinMax queries, answers from the model record alone and needs neither a session
// nor a selection.
HRESULT CQuelmorVekInput::QueryCurrentLimitMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kCurrent, m_model), u"QueryCurrentLimitMinMax");
}
HRESULT CQuelmorVekInput::QueryOcpMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kOcp, m_model), u"QueryOcpMinMax");
}

HRESULT CQuelmorVekInput::put_OCP(double newVal) { return WriteReal(*this, RealProperty::kOcp, newVal); }
HRESULT CQuelmorVekInput::get_OCP(double* pVal) { return ReadReal(*this, RealProperty::kOcp, pVal); }

HRESULT CQuelmorVekInput::put_OCPBehavior(QuelmorVekProtectionBehaviorEnum newVal) {
  return WriteWord(*this, WordProperty::kOcpBehavior, newVal);
}
HRESULT CQuelmorVekInput::get_OCPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) {
  return ReadWord(*this, WordProperty::kOcpBehavior, pVal);
}

// --- Power -------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_PowerLimit(double newVal) {
  // A model that regulates no power takes the write and ignores it.
  if (!Traits().RegulatesPower) return S_OK;
  return WriteReal(*this, RealProperty::kPowerLimit, newVal);
}
HRESULT CQuelmorVekInput::get_PowerLimit(double* pVal) {
  // The read is refused although the write is accepted, because there is no stored limit to
  // return.
  if (!Traits().RegulatesPower) return NotSupported(u"get_PowerLimit");
  return ReadReal(*this, RealProperty::kPowerLimit, pVal);
}

HRESULT CQuelmorVekInput::QueryPowerLimitMinMax(double* pMin, double* pMax) {
  static constexpr std::u16string_view kMethod = u"QueryPowerLimitMinMax";
  // Tested before the pointers, so such a model reports an unsupported method even for null
  // arguments. The code is the one for methods, not the property code used by get_PowerLimit.
  if (!Traits().RegulatesPower) return ReportError(E_IVI_METHOD_NOT_SUPPORTED, kInputIid, kMethod);
  return MinMax(pMin, pMax, LimitsOf(Limit::kPower, m_model), kMethod);
}
HRESULT CQuelmorVekInput::QueryOppMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kOpp, m_model), u"QueryOppMinMax");
}

HRESULT CQuelmorVekInput::put_OPP(double newVal) { return WriteReal(*this, RealProperty::kOpp, newVal); }
HRESULT CQuelmorVekInput::get_OPP(double* pVal) { return ReadReal(*this, RealProperty::kOpp, pVal); }

HRESULT CQuelmorVekInput::put_OPPBehavior(QuelmorVekProtectionBehaviorEnum newVal) {
  return WriteWord(*this, WordProperty::kOppBehavior, newVal);
}
HRESULT CQuelmorVekInput::get_OPPBehavior(QuelmorVekProtectionBehaviorEnum* pVal) {
  return ReadWord(*this, WordProperty::kOppBehavior, pVal);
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

HRESULT CQuelmorVekInput::put_UVP(double newVal) { return WriteReal(*this, RealProperty::kUvp, newVal); }
HRESULT CQuelmorVekInput::get_UVP(double* pVal) { return ReadReal(*this, RealProperty::kUvp, pVal); }

// Separate from the UVP level: this only writes the switch, and put_UVP only the threshold.
HRESULT CQuelmorVekInput::put_UVPEnabled(VARIANT_BOOL newVal) {
  return WriteBool(*this, BoolProperty::kUvpEnabled, newVal);
}
HRESULT CQuelmorVekInput::get_UVPEnabled(VARIANT_BOOL* pVal) {
  return ReadBool(*this, BoolProperty::kUvpEnabled, pVal);
}

// --- Conductance ------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Conductance(double newVal) {
  return WriteReal(*this, RealProperty::kConductance, newVal);
}
HRESULT CQuelmorVekInput::get_Conductance(double* pVal) { return ReadReal(*this, RealProperty::kConductance, pVal); }

HRESULT CQuelmorVekInput::put_TriggeredConductance(double newVal) {
  return WriteReal(*this, RealProperty::kTriggeredConductance, newVal);
}
HRESULT CQuelmorVekInput::get_TriggeredConductance(double* pVal) {
  return ReadReal(*this, RealProperty::kTriggeredConductance, pVal);
}

// In siemens for both command sets, even where ResistanceLimits inverts the same limits for the
// range check.
HRESULT CQuelmorVekInput::QueryConductanceMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kConductance, m_model), u"QueryConductanceMinMax");
}

// --- Function ----------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Function(QuelmorVekFunctionEnum newVal) {
  // The model's trait has to be tested here: WriteWord looks only at the row's words or pairs and
  // would let CP through.
  if (newVal == kFunctionCP && !Traits().ConstantPower) return RefuseLd(u"put_Function", newVal);
  return WriteWord(*this, WordProperty::kFunction, newVal);
}
HRESULT CQuelmorVekInput::get_Function(QuelmorVekFunctionEnum* pVal) {
  return ReadWord(*this, WordProperty::kFunction, pVal);
}

// --- Timers -------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_CutoffTimer(LONG newVal) { return WriteInt(*this, IntProperty::kCutoffTimer, newVal); }
HRESULT CQuelmorVekInput::get_CutoffTimer(LONG* pVal) { return ReadInt(*this, IntProperty::kCutoffTimer, pVal); }

// With the time-index policy the value is sent as a position in a table; otherwise it is sent as a
// time and checked against the kSoftStart limits.
HRESULT CQuelmorVekInput::put_SoftStartTime(double newVal) {
  return WriteReal(*this, RealProperty::kSoftStartTime, newVal);
}
HRESULT CQuelmorVekInput::get_SoftStartTime(double* pVal) {
  return ReadReal(*this, RealProperty::kSoftStartTime, pVal);
}

// Gives the model's kSoftStart limits, not the times in the older set's index table.
HRESULT CQuelmorVekInput::QuerySoftStartTimeMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kSoftStart, m_model), u"QuerySoftStartTimeMinMax");
}

HRESULT CQuelmorVekInput::put_TrTf(double newVal) { return WriteReal(*this, RealProperty::kTrTf, newVal); }
HRESULT CQuelmorVekInput::get_TrTf(double* pVal) { return ReadReal(*this, RealProperty::kTrTf, pVal); }

HRESULT CQuelmorVekInput::put_CountTime(VARIANT_BOOL newVal) {
  return WriteBool(*this, BoolProperty::kCountTime, newVal);
}
HRESULT CQuelmorVekInput::get_CountTime(VARIANT_BOOL* pVal) { return ReadBool(*this, BoolProperty::kCountTime, pVal); }

// --- Response -------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Response(LONG newVal) {
  static constexpr std::u16string_view kMethod = u"put_Response";
  // The style of the model decides the form, and only kCode gets to the general integer path
  // below.
  switch (Traits().Response) {
    // Writes are accepted and dropped without selecting the channel, also for a model whose code
    // can be read.
    case ResponseStyle::kNone:
    case ResponseStyle::kReadOnlyCode:
      return S_OK;
    case ResponseStyle::kPair: {
      // One number stands for two settings, and a number without a pair is refused before anything
      // is sent.
      const RESPONSE_PAIR* pair = ResponsePair(newVal);
      if (!pair) return RefuseLd(kMethod, newVal);
      return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
        // One message sets both. By SCPI's rules a command after ";" without a leading colon
        // continues at the same level, so "CR" here means FUNC:RESP:CR. SendCommand takes no
        // entry, so the pair is not cached.
        const std::string command = "FUNC:RESP:CV " + std::string(pair->Cv) + ";CR " + std::string(pair->Cr);
        return access.SendCommand(command, kInputIid, kMethod);
      });
    }
    case ResponseStyle::kCode:
      break;
  }
  return WriteInt(*this, IntProperty::kResponse, newVal);
}

HRESULT CQuelmorVekInput::get_Response(LONG* pVal) {
  static constexpr std::u16string_view kMethod = u"get_Response";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  switch (Traits().Response) {
    // Reads as 0 without any exchange, to match put_Response, which ignores the write.
    case ResponseStyle::kNone:
      *pVal = 0;
      return S_OK;
    case ResponseStyle::kPair:
      return WithChannel(*this, kMethod, [&](CAttributeAccess& access) {
        std::string reply;
        const HRESULT hr = access.GetAttributeString(nullptr, kResponsePairQuery, &reply, kInputIid, kMethod);
        if (FAILED(hr)) return hr;
        // "<cv>;<cr>": a reply without both parts reads as 0.
        const std::size_t split = reply.find(';');
        // Both sides of the semicolon must have text: "A;B" is split into "A" and "B", while ";B",
        // "A;" and an empty reply give 0. The test also keeps substr within the reply.
        const bool pair = split != std::string::npos && split > 0 && split + 1 < reply.size();
        *pVal = pair ? ResponseCode(std::string_view(reply).substr(0, split),
                                    std::string_view(reply).substr(split + 1))
                     : 0;
        return S_OK;
      });
    case ResponseStyle::kCode:
    // A read-only code is queried like a writable one; the two styles differ only in put_Response.
    case ResponseStyle::kReadOnlyCode:
      break;
  }
  return ReadInt(*this, IntProperty::kResponse, pVal);
}

// --- Slew rate ---------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_SlewRate(double newVal) { return WriteReal(*this, RealProperty::kSlewRate, newVal); }
HRESULT CQuelmorVekInput::get_SlewRate(double* pVal) { return ReadReal(*this, RealProperty::kSlewRate, pVal); }

HRESULT CQuelmorVekInput::QuerySlewRateMinMax(double* pMin, double* pMax) {
  return MinMax(pMin, pMax, LimitsOf(Limit::kSlewRate, m_model), u"QuerySlewRateMinMax");
}

// --- Load switches ------------------------------------------------------------------------------------

HRESULT CQuelmorVekInput::put_Enabled(VARIANT_BOOL newVal) { return WriteBool(*this, BoolProperty::kEnabled, newVal); }
HRESULT CQuelmorVekInput::get_Enabled(VARIANT_BOOL* pVal) { return ReadBool(*this, BoolProperty::kEnabled, pVal); }
HRESULT CQuelmorVekInput::put_Short(VARIANT_BOOL newVal) { return WriteBool(*this, BoolProperty::kShort, newVal); }
HRESULT CQuelmorVekInput::get_Short(VARIANT_BOOL* pVal) { return ReadBool(*this, BoolProperty::kShort, pVal); }
// Unlike the triggered levels, this switch is not barred from being read: the row's policy decides
// what get_TriggeredEnabled answers.
HRESULT CQuelmorVekInput::put_TriggeredEnabled(VARIANT_BOOL newVal) {
  return WriteBool(*this, BoolProperty::kTriggeredEnabled, newVal);
}
HRESULT CQuelmorVekInput::get_TriggeredEnabled(VARIANT_BOOL* pVal) {
  return ReadBool(*this, BoolProperty::kTriggeredEnabled, pVal);
}
