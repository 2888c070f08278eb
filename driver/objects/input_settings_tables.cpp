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

double ScpiSoftStartMax(const MODEL_INFO&) { return kMaxScpiSoftStart; }

constexpr double kSoftStartTimes[] = {0.0001, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1};
constexpr double kTrTfTimes[] = {0.00005, 0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01};

// Limits from the ratings: the minimum to the maximum times the factor.
struct LIMIT_RULE {
  Limit Kind;
  double (*Minimum)(const MODEL_INFO&);
  double (*Maximum)(const MODEL_INFO&);
  double Factor;
};
constexpr LIMIT_RULE kLimitRules[] = {
    {Limit::kCurrent, GetRatingMin, GetCurrentRating, 1.05},
    {Limit::kOcp, GetRatingMin, GetCurrentRating, 1.1},
    {Limit::kPower, GetRatingMin, GetPowerRating, 1.05},
    {Limit::kOpp, GetRatingMin, GetPowerRating, 1.1},
    {Limit::kVoltage, GetRatingMin, GetVoltageRating, 1.05},
    {Limit::kUvp, GetRatingMin, GetVoltageRating, 1.0},
    {Limit::kConductance, GetRatingMin, GetConductanceRating, 1.05},
    {Limit::kSlewRate, GetSlewRateMin, GetSlewRateMax, 1.0},
    {Limit::kSoftStart, GetRatingMin, GetSoftStartMax, 1.0},
    {Limit::kScpiSoftStartWrite, GetRatingMin, ScpiSoftStartMax, 1.0},
};

// Older-set policies of settings it lacks.
constexpr COMMANDS kSelectThenIgnore = {{}, {}, {}, Policy::kSelectThenIgnore};
constexpr COMMANDS kUnsupportedReadsZero = {{}, {}, {}, Policy::kNotSupported, 0};

// Rows in the order of RealProperty.
constexpr REAL_SETTING kRealSettings[] = {
    {u"CurrentLimit", {"CURR", "CURR?", u"CurrentLimit"}, {"ISET", "ISET?", u"CurrentLimit"}, Limit::kCurrent, 0, {},
     false},
    {u"TriggeredCurrentLimit", {"CURR:TRIG", {}, {}}, {"TRIGISET", {}, {}}, Limit::kCurrent, 0, u"CurrentLimit",
     true},
    // The older set has no protection level of its own: it sets the current.
    {u"OCP", {"CURR:PROT", "CURR:PROT?", u"OCP"}, {"ISET", "ISET?", u"CurrentLimit"}, Limit::kOcp, 0, {}, false},
    {u"PowerLimit", {"POW", "POW?", u"PowerLimit"}, {"PSET", "PSET?", u"PowerLimit"}, Limit::kPower, 0, {}, false},
    {u"OPP", {"POW:PROT", "POW:PROT?", u"OPP"}, {"PSET", "PSET?", u"PowerLimit"}, Limit::kOpp, 0, {}, false},
    {u"VoltageLevel", {"VOLT", "VOLT?", u"VoltageLevel"}, {"VSET", "VSET?", u"VoltageLevel"}, Limit::kVoltage, 0, {},
     false},
    {u"UVP", {"VOLT:PROT:UND", "VOLT:PROT:UND?", u"UVP"}, kUnsupportedReadsZero, Limit::kUvp, 0, {}, false},
    // The older set takes a resistance; its entry holds what was sent.
    {u"Conductance",
     {"COND", "COND?", u"Conductance"},
     {"RSET", "RSET?", u"Conductance", Policy::kResistance},
     Limit::kConductance,
     0,
     {},
     false},
    {u"TriggeredConductance",
     {"COND:TRIG", {}, {}},
     {"TRIGRSET", {}, {}, Policy::kResistance},
     Limit::kConductance,
     0,
     u"Conductance",
     true},
    {u"SlewRate", {"CURR:SLEW", "CURR:SLEW?", u"SlewRate"}, kSelectThenIgnore, Limit::kSlewRate, 0, {}, false},
    {u"SoftStartTime",
     {"FUNC:SST", "FUNC:SST?", u"Sst_Scpi"},
     {"STARTTIME", "STARTTIME?", u"Sst_Legacy", Policy::kTimeIndex, 0, kSoftStartTimes},
     Limit::kScpiSoftStartWrite,
     0,
     {},
     false},
    // Only the older set has rise and fall times.
    {u"TrTf",
     kSelectThenIgnore,
     {"TRTF", "TRTF?", u"TrTf", Policy::kTimeIndex, 0, kTrTfTimes},
     Limit::kNone,
     0,
     {},
     false},
};
static_assert(std::size(kRealSettings) == static_cast<std::size_t>(RealProperty::kTrTf) + 1);

// Rows in the order of BoolProperty.
constexpr BOOL_SETTING kBoolSettings[] = {
    {u"Enabled", {"INP", "INP?", {}}, {"LOAD", "LOAD?", {}}, true, {}},
    {u"Short", {"INP:SHOR", "INP:SHOR?", {}}, {"SHORT", "SHORT?", {}}, true, {}},
    {u"TriggeredEnabled", {"INP:TRIG", "INP:TRIG?", {}}, {"INP:TRIG", "INP:TRIG?", {}}, true, {}},
    {u"UVPEnabled", {"VOLT:PROT:STAT", "VOLT:PROT:STAT?", {}}, kUnsupportedReadsZero, true, u"UVP"},
    {u"CountTime", {"FUNC:CTIM", "FUNC:CTIM?", {}}, kSelectThenIgnore, false, {}},
};
static_assert(std::size(kBoolSettings) == static_cast<std::size_t>(BoolProperty::kCountTime) + 1);

constexpr std::u16string_view kRangeDependent[] = {u"CurrentLimit", u"PowerLimit", u"VoltageLevel", u"Conductance"};

constexpr std::string_view kCurrentRangeWords[] = {"LOW", "MED", "HIGH"};
constexpr std::string_view kVoltageRangeWords[] = {"LOW", "", "HIGH"};
constexpr std::string_view kBehaviorWords[] = {"LIM", "TRIP"};
constexpr std::string_view kFunctionWords[] = {"", "CC", "CR", "CV", "CP", "CCCV", "CRCV"};

// Enumeration values the older set reads as fixed.
constexpr double kRangeHigh = QuelmorVekRangeHigh;
constexpr double kProtectionLimit = QuelmorVekProtectionLimit;

// Rows in the order of WordProperty.
constexpr WORD_SETTING kWordSettings[] = {
    // The older set has two current ranges: MEDIUM and HIGH are its high range.
    {u"CurrentRange",
     {"CURR:RANG", "CURR:RANG?", u"CurrentRange"},
     {"CCRANGE", "CCRANGE?", u"CurrentRange", Policy::kRangePair},
     kCurrentRangeWords,
     "HIGH",
     true,
     true},
    {u"VoltageRange",
     {"VOLT:RANG", "VOLT:RANG?", u"VoltageRange"},
     {{}, {}, {}, Policy::kIgnoreFixedRead, kRangeHigh},
     kVoltageRangeWords,
     "HIGH",
     true,
     true},
    // The older set only limits.
    {u"OCPBehavior",
     {"CURR:PROT:ACT", "CURR:PROT:ACT?", u"OCPBehavior"},
     {{}, {}, {}, Policy::kFixedValue, kProtectionLimit},
     kBehaviorWords,
     "LIM",
     true,
     false},
    {u"OPPBehavior",
     {"POW:PROT:ACT", "POW:PROT:ACT?", u"OPPBehavior"},
     {{}, {}, {}, Policy::kFixedValue, kProtectionLimit},
     kBehaviorWords,
     "LIM",
     true,
     false},
    // The older set's pair is "CCCR" (current or resistance mode) and "CV";
    // the "Function" entry keeps the word, as the pair cannot tell CP from CC.
    {u"Function",
     {"FUNC", "FUNC?", u"Function"},
     {"CCCR", "CCCR?", u"Function", Policy::kFunctionPair},
     kFunctionWords,
     "CC",
     false,
     true},
};
static_assert(std::size(kWordSettings) == static_cast<std::size_t>(WordProperty::kFunction) + 1);

// Rows in the order of IntProperty.
constexpr INT_SETTING kIntSettings[] = {
    {u"CutoffTimer", {"INP:TIM", "INP:TIM?", {}}, kSelectThenIgnore, 0, 3599999, 0},
    // The code form of "Response"; which form a model takes is its own (model traits).
    {u"Response", {"FUNC:RESP", "FUNC:RESP?", {}}, {}, 0, 7, 0},
};
static_assert(std::size(kIntSettings) == static_cast<std::size_t>(IntProperty::kResponse) + 1);

// CCCR 1 is the current mode, 2 the resistance mode; CV adds the voltage loop.
constexpr LEGACY_FUNCTION kLegacyFunctions[] = {
    {1, 0},  // CC
    {2, 0},  // CR
    {1, 1},  // CV
    {1, 0},  // CP
    {1, 1},  // CCCV
    {2, 1},  // CRCV
};

constexpr RESPONSE_PAIR kResponsePairs[] = {
    {1000, "NORM", "NORM"},
    {1001, "NORM", "FAST"},
    {2000, "FAST", "NORM"},
    {2001, "FAST", "FAST"},
};

}  // namespace

MINMAX LimitsOf(Limit limit, const MODEL_INFO& model) {
  for (const LIMIT_RULE& rule : kLimitRules)
    if (rule.Kind == limit) return {rule.Minimum(model), rule.Maximum(model) * rule.Factor};
  return {-kNoLimit, kNoLimit};
}

const REAL_SETTING& Setting(RealProperty property) { return kRealSettings[static_cast<std::size_t>(property)]; }
const BOOL_SETTING& Setting(BoolProperty property) { return kBoolSettings[static_cast<std::size_t>(property)]; }
const WORD_SETTING& Setting(WordProperty property) { return kWordSettings[static_cast<std::size_t>(property)]; }
const INT_SETTING& Setting(IntProperty property) { return kIntSettings[static_cast<std::size_t>(property)]; }

std::span<const std::u16string_view> RangeDependentEntries() { return kRangeDependent; }

LONG ValueOfWord(std::span<const std::string_view> words, std::string_view word) {
  if (word.empty()) return -1;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return static_cast<LONG>(i);
  return -1;
}

std::string_view WordOfValue(std::span<const std::string_view> words, LONG value) {
  if (value < 0 || static_cast<std::size_t>(value) >= words.size()) return {};
  return words[static_cast<std::size_t>(value)];
}

const LEGACY_FUNCTION* LegacyFunction(LONG function) {
  if (function < 1 || function > static_cast<LONG>(std::size(kLegacyFunctions))) return nullptr;
  return &kLegacyFunctions[function - 1];
}

LONG LegacyFunctionOf(LONG cccr, LONG cv) {
  if (cccr == 1) return cv ? 5 : 1;  // CCCV or CC
  if (cccr == 2) return cv ? 6 : 2;  // CRCV or CR
  return 0;
}

const RESPONSE_PAIR* ResponsePair(LONG code) {
  for (const RESPONSE_PAIR& pair : kResponsePairs)
    if (pair.Code == code) return &pair;
  return nullptr;
}

LONG ResponseCode(std::string_view cvWord, std::string_view crWord) {
  return (cvWord == "FAST" ? 2000 : 1000) + (crWord == "FAST" ? 1 : 0);
}

LONG IndexOfTime(std::span<const double> times, double seconds) {
  LONG index = 0;
  for (std::size_t i = 0; i < times.size(); ++i)
    if (times[i] <= seconds) index = static_cast<LONG>(i);
  return index;
}

double TimeOfIndex(std::span<const double> times, LONG index) {
  const LONG last = static_cast<LONG>(times.size()) - 1;
  return index >= 0 && index < last ? times[static_cast<std::size_t>(index)] : times.back();
}

std::string FormatTriggerLevel(double value) {
  constexpr int kMinimumDecimals = 3;
  // The shortest fixed form that reads back as the same double; a finite
  // double needs at most a few hundred characters.
  std::string text(400, '\0');
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc()) return {};
  text.resize(static_cast<std::size_t>(end - text.data()));
  const std::size_t point = text.find('.');
  const std::size_t decimals = point == std::string::npos ? 0 : text.size() - point - 1;
  if (point == std::string::npos) text += '.';
  if (decimals < kMinimumDecimals) text.append(kMinimumDecimals - decimals, '0');
  return text;
}

}  // namespace quvek::settings
