/*
 * Keeps the channel settings as constant tables, with each row giving a setting's commands in the
 * SCPI set and in the older set, plus the functions that look things up in them. A caller gets a
 * row through Setting, then hands the row's own fields to the other functions: Limits to LimitsOf
 * together with the model, Words to ValueOfWord or WordOfValue, and Times to IndexOfTime or
 * TimeOfIndex. The setting rows are found by position, so their order is part of the contract with
 * the enums in the header. Nothing here talks to the device or changes shared state, so the
 * functions can be called in any order.
 */
#include "objects/input_settings_tables.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quvek::settings {
namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();
constexpr double kMaxScpiSoftStart = 1.0;

// Ignores the model; the parameter is there so that the function fits LIMIT_RULE::Maximum like the
// rating getters.
double ScpiSoftStartMax(const MODEL_INFO&) { return kMaxScpiSoftStart; }

// The position of a time is the index exchanged with the device, and IndexOfTime relies on
// ascending order. Inserting or reordering entries changes what an index means.
constexpr double kSoftStartTimes[] = {0.0001, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1};
constexpr double kTrTfTimes[] = {0.00005, 0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01};

// Limits from the ratings: the minimum to the maximum times the factor.
struct LIMIT_RULE {
  Limit Kind;
  // Functions rather than numbers, because the ratings differ by model and are known only when
  // LimitsOf is called.
  double (*Minimum)(const MODEL_INFO&);
  double (*Maximum)(const MODEL_INFO&);
  // Scales the maximum only; the minimum is used as it comes.
  double Factor;
};
// Searched by Kind, so the order of these rows is free, unlike that of the setting tables.
// Limit::kNone has no row on purpose: LimitsOf then falls through to the unlimited range.
constexpr LIMIT_RULE kLimitRules[] = {
    {.Kind = Limit::kCurrent, .Minimum = GetRatingMin, .Maximum = GetCurrentRating, .Factor = 1.05},
    {.Kind = Limit::kOcp, .Minimum = GetRatingMin, .Maximum = GetCurrentRating, .Factor = 1.1},
    {.Kind = Limit::kPower, .Minimum = GetRatingMin, .Maximum = GetPowerRating, .Factor = 1.05},
    {.Kind = Limit::kOpp, .Minimum = GetRatingMin, .Maximum = GetPowerRating, .Factor = 1.1},
    {.Kind = Limit::kVoltage, .Minimum = GetRatingMin, .Maximum = GetVoltageRating, .Factor = 1.05},
    {.Kind = Limit::kUvp, .Minimum = GetRatingMin, .Maximum = GetVoltageRating, .Factor = 1.0},
    {.Kind = Limit::kConductance, .Minimum = GetRatingMin, .Maximum = GetConductanceRating, .Factor = 1.05},
    {.Kind = Limit::kSlewRate, .Minimum = GetSlewRateMin, .Maximum = GetSlewRateMax, .Factor = 1.0},
    {.Kind = Limit::kSoftStart, .Minimum = GetRatingMin, .Maximum = GetSoftStartMax, .Factor = 1.0},
    {.Kind = Limit::kScpiSoftStartWrite, .Minimum = GetRatingMin, .Maximum = ScpiSoftStartMax, .Factor = 1.0},
};

// Older-set policies of settings it lacks.
constexpr COMMANDS kSelectThenIgnore = {.Handling = Policy::kSelectThenIgnore};
// Fixed is what a read gives, so UVP reads as 0 and UVPEnabled as false on the older set, while a
// write is refused.
constexpr COMMANDS kUnsupportedReadsZero = {.Handling = Policy::kNotSupported, .Fixed = 0};

// Rows in the order of RealProperty.
constexpr REAL_SETTING kRealSettings[] = {
    {.Property = u"CurrentLimit",
     .Scpi = {"CURR", "CURR?", u"CurrentLimit"},
     .Legacy = {"ISET", "ISET?", u"CurrentLimit"},
     .Limits = Limit::kCurrent,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"TriggeredCurrentLimit",
     .Scpi = {"CURR:TRIG", {}, {}},
     .Legacy = {"TRIGISET", {}, {}},
     .Limits = Limit::kCurrent,
     .ReadDefault = 0,
     .Invalidates = u"CurrentLimit",
     .Triggered = true},
    // The older set has no protection level of its own: it sets the current.
    {.Property = u"OCP",
     .Scpi = {"CURR:PROT", "CURR:PROT?", u"OCP"},
     .Legacy = {"ISET", "ISET?", u"CurrentLimit"},
     .Limits = Limit::kOcp,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"PowerLimit",
     .Scpi = {"POW", "POW?", u"PowerLimit"},
     .Legacy = {"PSET", "PSET?", u"PowerLimit"},
     .Limits = Limit::kPower,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"OPP",
     .Scpi = {"POW:PROT", "POW:PROT?", u"OPP"},
     .Legacy = {"PSET", "PSET?", u"PowerLimit"},
     .Limits = Limit::kOpp,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"VoltageLevel",
     .Scpi = {"VOLT", "VOLT?", u"VoltageLevel"},
     .Legacy = {"VSET", "VSET?", u"VoltageLevel"},
     .Limits = Limit::kVoltage,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"UVP",
     .Scpi = {"VOLT:PROT:UND", "VOLT:PROT:UND?", u"UVP"},
     .Legacy = kUnsupportedReadsZero,
     .Limits = Limit::kUvp,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    // The older set takes a resistance; its entry holds what was sent.
    {.Property = u"Conductance",
     .Scpi = {"COND", "COND?", u"Conductance"},
     .Legacy = {.Write = "RSET", .Read = "RSET?", .Entry = u"Conductance", .Handling = Policy::kResistance},
     .Limits = Limit::kConductance,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"TriggeredConductance",
     .Scpi = {"COND:TRIG", {}, {}},
     .Legacy = {.Write = "TRIGRSET", .Handling = Policy::kResistance},
     .Limits = Limit::kConductance,
     .ReadDefault = 0,
     .Invalidates = u"Conductance",
     .Triggered = true},
    {.Property = u"SlewRate",
     .Scpi = {"CURR:SLEW", "CURR:SLEW?", u"SlewRate"},
     .Legacy = kSelectThenIgnore,
     .Limits = Limit::kSlewRate,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    {.Property = u"SoftStartTime",
     .Scpi = {"FUNC:SST", "FUNC:SST?", u"Sst_Scpi"},
     .Legacy = {.Write = "STARTTIME",
                .Read = "STARTTIME?",
                .Entry = u"Sst_Legacy",
                .Handling = Policy::kTimeIndex,
                .Times = kSoftStartTimes},
     .Limits = Limit::kScpiSoftStartWrite,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
    // Only the older set has rise and fall times.
    {.Property = u"TrTf",
     .Scpi = kSelectThenIgnore,
     .Legacy =
         {.Write = "TRTF", .Read = "TRTF?", .Entry = u"TrTf", .Handling = Policy::kTimeIndex, .Times = kTrTfTimes},
     .Limits = Limit::kNone,
     .ReadDefault = 0,
     .Invalidates = {},
     .Triggered = false},
};
// Setting uses the enum value as the index, so a property added on one side only must stop the
// build. The check compares counts only: two swapped rows still compile and would send the wrong
// commands.
static_assert(std::size(kRealSettings) == static_cast<std::size_t>(RealProperty::kTrTf) + 1);

// Rows in the order of BoolProperty.
constexpr BOOL_SETTING kBoolSettings[] = {
    {.Property = u"Enabled",
     .Scpi = {"INP", "INP?", {}},
     .Legacy = {"LOAD", "LOAD?", {}},
     .ReadDefault = true,
     .Invalidates = {}},
    {.Property = u"Short",
     .Scpi = {"INP:SHOR", "INP:SHOR?", {}},
     .Legacy = {"SHORT", "SHORT?", {}},
     .ReadDefault = true,
     .Invalidates = {}},
    {.Property = u"TriggeredEnabled",
     .Scpi = {"INP:TRIG", "INP:TRIG?", {}},
     .Legacy = {"INP:TRIG", "INP:TRIG?", {}},
     .ReadDefault = true,
     .Invalidates = {}},
    {.Property = u"UVPEnabled",
     .Scpi = {"VOLT:PROT:STAT", "VOLT:PROT:STAT?", {}},
     .Legacy = kUnsupportedReadsZero,
     .ReadDefault = true,
     .Invalidates = u"UVP"},
    {.Property = u"CountTime",
     .Scpi = {"FUNC:CTIM", "FUNC:CTIM?", {}},
     .Legacy = kSelectThenIgnore,
     .ReadDefault = false,
     .Invalidates = {}},
};
// Ties the row count to the last enumerator; when a property is added after kCountTime, this line
// has to name the new last one.
static_assert(std::size(kBoolSettings) == static_cast<std::size_t>(BoolProperty::kCountTime) + 1);

// These are cache entry names, not property names, and must match the Entry texts in the rows
// above character for character.
constexpr std::u16string_view kRangeDependent[] = {u"CurrentLimit", u"PowerLimit", u"VoltageLevel", u"Conductance"};

// In the word lists the position is the enumeration value, so LOW is 0, MED is 1 and HIGH is 2.
constexpr std::string_view kCurrentRangeWords[] = {"LOW", "MED", "HIGH"};
// The empty word holds the place of value 1, which has no voltage range; without it HIGH would
// move from 2 to 1.
constexpr std::string_view kVoltageRangeWords[] = {"LOW", "", "HIGH"};
constexpr std::string_view kBehaviorWords[] = {"LIM", "TRIP"};
// Function values start at 1, so the empty word fills position 0 and CP lands on 4, the value of
// kFunctionCP.
constexpr std::string_view kFunctionWords[] = {"", "CC", "CR", "CV", "CP", "CCCV", "CRCV"};

// Enumeration values the older set reads as fixed.
constexpr double kRangeHigh = QuelmorVekRangeHigh;
// Held as double because COMMANDS::Fixed is one type for all kinds of settings.
constexpr double kProtectionLimit = QuelmorVekProtectionLimit;

// Rows in the order of WordProperty.
constexpr WORD_SETTING kWordSettings[] = {
    // The older set has two current ranges: MEDIUM and HIGH are its high range.
    {.Property = u"CurrentRange",
     .Scpi = {"CURR:RANG", "CURR:RANG?", u"CurrentRange"},
     .Legacy = {.Write = "CCRANGE", .Read = "CCRANGE?", .Entry = u"CurrentRange", .Handling = Policy::kRangePair},
     .Words = kCurrentRangeWords,
     .ReadDefault = "HIGH",
     .SkipWhenCached = true,
     .ChangesRanges = true},
    {.Property = u"VoltageRange",
     .Scpi = {"VOLT:RANG", "VOLT:RANG?", u"VoltageRange"},
     .Legacy = {.Handling = Policy::kIgnoreFixedRead, .Fixed = kRangeHigh},
     .Words = kVoltageRangeWords,
     .ReadDefault = "HIGH",
     .SkipWhenCached = true,
     .ChangesRanges = true},
    // The older set only limits.
    {.Property = u"OCPBehavior",
     .Scpi = {"CURR:PROT:ACT", "CURR:PROT:ACT?", u"OCPBehavior"},
     .Legacy = {.Handling = Policy::kFixedValue, .Fixed = kProtectionLimit},
     .Words = kBehaviorWords,
     .ReadDefault = "LIM",
     .SkipWhenCached = true,
     .ChangesRanges = false},
    {.Property = u"OPPBehavior",
     .Scpi = {"POW:PROT:ACT", "POW:PROT:ACT?", u"OPPBehavior"},
     .Legacy = {.Handling = Policy::kFixedValue, .Fixed = kProtectionLimit},
     .Words = kBehaviorWords,
     .ReadDefault = "LIM",
     .SkipWhenCached = true,
     .ChangesRanges = false},
    // The older set's pair is "CCCR" (current or resistance mode) and "CV";
    // the "Function" entry keeps the word, as the pair cannot tell CP from CC.
    {.Property = u"Function",
     .Scpi = {"FUNC", "FUNC?", u"Function"},
     .Legacy = {.Write = "CCCR", .Read = "CCCR?", .Entry = u"Function", .Handling = Policy::kFunctionPair},
     .Words = kFunctionWords,
     .ReadDefault = "CC",
     .SkipWhenCached = false,
     .ChangesRanges = true},
};
static_assert(std::size(kWordSettings) == static_cast<std::size_t>(WordProperty::kFunction) + 1);

// Rows in the order of IntProperty.
constexpr INT_SETTING kIntSettings[] = {
    {.Property = u"CutoffTimer",
     .Scpi = {"INP:TIM", "INP:TIM?", {}},
     .Legacy = kSelectThenIgnore,
     .Minimum = 0,
     .Maximum = 3599999,
     .ReadDefault = 0},
    // The code form of "Response"; which form a model takes is its own (model traits).
    {.Property = u"Response",
     .Scpi = {"FUNC:RESP", "FUNC:RESP?", {}},
     .Legacy = {},
     .Minimum = 0,
     .Maximum = 7,
     .ReadDefault = 0},
};
static_assert(std::size(kIntSettings) == static_cast<std::size_t>(IntProperty::kResponse) + 1);

// CCCR 1 is the current mode, 2 the resistance mode; CV adds the voltage loop.
constexpr LEGACY_FUNCTION kLegacyFunctions[] = {
    {.Cccr = 1, .Cv = 0},  // CC
    {.Cccr = 2, .Cv = 0},  // CR
    {.Cccr = 1, .Cv = 1},  // CV
    {.Cccr = 1, .Cv = 0},  // CP
    {.Cccr = 1, .Cv = 1},  // CCCV
    {.Cccr = 2, .Cv = 1},  // CRCV
};

// The code is 1000 or 2000 for the Cv word, plus 0 or 1 for the Cr word. ResponseCode computes the
// same scheme without this table, so the two must be changed together.
constexpr RESPONSE_PAIR kResponsePairs[] = {
    {.Code = 1000, .Cv = "NORM", .Cr = "NORM"},
    {.Code = 1001, .Cv = "NORM", .Cr = "FAST"},
    {.Code = 2000, .Cv = "FAST", .Cr = "NORM"},
    {.Code = 2001, .Cv = "FAST", .Cr = "FAST"},
};

}  // namespace

// Takes the first rule of the given kind and asks the model for its ratings. A current rating of
// 40, for example, gives a maximum of 42 for kCurrent (factor 1.05) and 44 for kOcp (factor 1.1).
MINMAX LimitsOf(Limit limit, const MODEL_INFO& model) {
  for (const LIMIT_RULE& rule : kLimitRules)
    if (rule.Kind == limit) return {rule.Minimum(model), rule.Maximum(model) * rule.Factor};
  // Reached for kNone; infinite bounds let a caller compare against them without a special case.
  return {-kNoLimit, kNoLimit};
}

// The enum value is used as the index with no range check, so only declared enumerators may be
// passed. The reference is to a static row and stays valid for the whole run.
const REAL_SETTING& Setting(RealProperty property) { return kRealSettings[static_cast<std::size_t>(property)]; }
const BOOL_SETTING& Setting(BoolProperty property) { return kBoolSettings[static_cast<std::size_t>(property)]; }
const WORD_SETTING& Setting(WordProperty property) { return kWordSettings[static_cast<std::size_t>(property)]; }
const INT_SETTING& Setting(IntProperty property) { return kIntSettings[static_cast<std::size_t>(property)]; }

std::span<const std::u16string_view> RangeDependentEntries() { return kRangeDependent; }

// The value is the word's position in the list: "MED" gives 1 with the current range words but -1
// with the voltage range words.
LONG ValueOfWord(std::span<const std::string_view> words, std::string_view word) {
  // Without this test an empty word would match a placeholder, giving 1 for the voltage range or 0
  // for the function.
  if (word.empty()) return -1;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return static_cast<LONG>(i);
  return -1;
}

// Reverse of ValueOfWord. An empty result means the value has no word, either because it is out of
// range or because it falls on a placeholder.
std::string_view WordOfValue(std::span<const std::string_view> words, LONG value) {
  if (value < 0 || static_cast<std::size_t>(value) >= words.size()) return {};
  return words[static_cast<std::size_t>(value)];
}

// Gives null outside 1 to 6, so callers must test the result before using it. The pointer is into
// the static table and is not to be freed.
const LEGACY_FUNCTION* LegacyFunction(LONG function) {
  if (function < 1 || function > static_cast<LONG>(std::size(kLegacyFunctions))) return nullptr;
  // Functions count from 1 and the table from 0: CP, value 4, is row 3.
  return &kLegacyFunctions[function - 1];
}

// Not a full inverse of LegacyFunction, since different functions share a pair. CV (3) is sent as
// 1 and 1 and comes back as 5; CP (4) is sent as 1 and 0 and comes back as 1. Any nonzero cv
// counts as on.
LONG LegacyFunctionOf(LONG cccr, LONG cv) {
  if (cccr == 1) return cv ? 5 : 1;  // CCCV or CC
  if (cccr == 2) return cv ? 6 : 2;  // CRCV or CR
  return 0;
}

// Searches by code, since the codes are too sparse to index by; an unknown code gives null.
const RESPONSE_PAIR* ResponsePair(LONG code) {
  for (const RESPONSE_PAIR& pair : kResponsePairs)
    if (pair.Code == code) return &pair;
  return nullptr;
}

// Any word other than exactly "FAST", an empty one included, counts as the normal speed, so the
// result is one of the four codes in kResponsePairs. "FAST" with "NORM" gives 2000 + 0 = 2000.
LONG ResponseCode(std::string_view cvWord, std::string_view crWord) {
  return (cvWord == "FAST" ? 2000 : 1000) + (crWord == "FAST" ? 1 : 0);
}

// Rounds down to a table time: 0.003 s in kSoftStartTimes gives index 2, which is 0.002 s. A time
// beyond the last entry gives the last index.
LONG IndexOfTime(std::span<const double> times, double seconds) {
  LONG index = 0;
  // Runs through the whole table and keeps the last match, which is the largest fitting time only
  // because the entries ascend.
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] <= seconds) index = static_cast<LONG>(i);
  return index;
}

// The table must not be empty, as the fallback reads its last entry.
double TimeOfIndex(std::span<const double> times, LONG index) {
  const LONG last = static_cast<LONG>(times.size()) - 1;
  // Index last needs no case of its own, because the fallback returns that same entry; -1 and 8
  // give it too.
  return index >= 0 && index < last ? times[static_cast<std::size_t>(index)] : times.back();
}

// Pads short values and leaves longer ones whole: 2 becomes "2.000", 0.5 becomes "0.500" and
// 0.00012 stays "0.00012".
std::string FormatTriggerLevel(double value) {
  constexpr int kMinimumDecimals = 3;
  // The shortest fixed form that reads back as the same double; a finite
  // double needs at most a few hundred characters.
  std::string text(400, '\0');
  // Giving the format without a precision selects the shortest exact digits. The conversion
  // ignores the locale, so the separator searched for below is a point everywhere.
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // An empty string tells the caller that the conversion failed.
  if (ec != std::errc()) return {};
  // The unused rest of the buffer has to go before the decimals are counted, since the count is
  // taken from the string's size.
  text.resize(static_cast<std::size_t>(end - text.data()));
  const std::size_t point = text.find('.');
  const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  // A whole number comes without a point, which must be added before the zeros; otherwise 2 would
  // turn into 2000.
  if (point == std::string::npos) text += '.';
  // The test also keeps the unsigned subtraction from wrapping when there are more than three
  // decimals.
  if (decimals < kMinimumDecimals) text.append(kMinimumDecimals - decimals, '0');
  return text;
}

}  // namespace quvek::settings
