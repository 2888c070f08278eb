#pragma once
// The channel settings as data: each property's commands in both command
// sets, its cache entry, its limits and read default; the words of the
// enumerated settings; the older set's time-index tables and function pairs.
#include <span>
#include <string>
#include <string_view>

#include "framework/model_info.h"
#include "sys/wintypes.h"

namespace quvek::settings {

// Which limits a real setting obeys.
enum class Limit { kCurrent, kOcp, kPower, kOpp, kVoltage, kUvp, kConductance, kSlewRate, kSoftStart };

struct MINMAX {
  double Minimum;
  double Maximum;
};
MINMAX LimitsOf(Limit limit, const MODEL_INFO& model);

// One dialect's commands of a setting; an empty write or read means the
// dialect has no such command (the member handles that case itself).
struct COMMANDS {
  std::string_view Write;
  std::string_view Read;
  std::u16string_view Entry;  // cache entry; empty: none
};

enum class RealProperty {
  kCurrentLimit,
  kTriggeredCurrentLimit,
  kOcp,
  kPowerLimit,
  kOpp,
  kVoltageLevel,
  kUvp,
  kConductance,
  kTriggeredConductance,
  kSlewRate,
  kSoftStartTime,
};

struct REAL_SETTING {
  std::u16string_view Property;  // method names are "put_" / "get_" and this
  COMMANDS Scpi;
  COMMANDS Legacy;
  Limit Limits;
  double ReadDefault;
  std::u16string_view Invalidates;  // entry forgotten before each write; empty: none
};
const REAL_SETTING& Setting(RealProperty property);

enum class BoolProperty { kEnabled, kShort, kTriggeredEnabled, kUvpEnabled, kCountTime };

struct BOOL_SETTING {
  std::u16string_view Property;
  COMMANDS Scpi;
  COMMANDS Legacy;
  bool ReadDefault;
  std::u16string_view Invalidates;
};
const BOOL_SETTING& Setting(BoolProperty property);

// The entries a range or function change makes stale, in invalidation order.
std::span<const std::u16string_view> RangeDependentEntries();

// --- Enumerated settings of the SCPI set, sent as words -------------------------
enum class WordProperty { kCurrentRange, kVoltageRange, kOcpBehavior, kOppBehavior, kFunction };

struct WORD_SETTING {
  std::u16string_view Property;
  COMMANDS Scpi;
  // Words by enumeration value; an empty word is refused.
  std::span<const std::string_view> Words;
  // What a read gives when nothing answers (simulation without a cached word).
  std::string_view ReadDefault;
  // The write is skipped whenever the entry holds the word, whatever CACHE says.
  bool SkipWhenCached;
  // The write makes the range-dependent entries stale.
  bool ChangesRanges;
};
const WORD_SETTING& Setting(WordProperty property);
inline constexpr LONG kFunctionCP = 4;
// The enumeration value of a word (whole, case-sensitive), or -1.
LONG ValueOfWord(std::span<const std::string_view> words, std::string_view word);
std::string_view WordOfValue(std::span<const std::string_view> words, LONG value);

// Fixed commands of single settings.
inline constexpr std::string_view kLegacyResistanceRange = "CRRANGE";
inline constexpr std::string_view kLegacyFunctionBase = "CCCR";
inline constexpr std::string_view kLegacyFunctionCv = "CV";
inline constexpr std::string_view kCutoffTimer = "INP:TIM";
inline constexpr LONG kMaxCutoffTimer = 3599999;
inline constexpr std::string_view kResponse = "FUNC:RESP";
inline constexpr LONG kMaxResponse = 7;
inline constexpr std::string_view kResponsePairQuery = "FUNC:RESP:CV?;CR?";
inline constexpr COMMANDS kLegacyTrTf = {"TRTF", "TRTF?", u"TrTf"};
inline constexpr COMMANDS kLegacyCurrentRangeCommands = {"CCRANGE", "CCRANGE?", u"CurrentRange"};
// The SCPI soft-start write accepts 0 to this many seconds.
inline constexpr double kMaxScpiSoftStart = 1.0;

// Older command set: the "CCCR" and "CV" pair of a function value 1 to 6.
struct LEGACY_FUNCTION {
  LONG Cccr;
  LONG Cv;
};
const LEGACY_FUNCTION* LegacyFunction(LONG function);
// The function value the pair reads back as (CP and CV are not told apart
// from CC and CCCV); 0 for an unknown CCCR.
LONG LegacyFunctionOf(LONG cccr, LONG cv);

// Response of the 6TL and 6TK: codes of the two loop speeds.
struct RESPONSE_PAIR {
  LONG Code;
  std::string_view Cv;
  std::string_view Cr;
};
const RESPONSE_PAIR* ResponsePair(LONG code);
LONG ResponseCode(std::string_view cvWord, std::string_view crWord);

// Older command set: soft-start and rise/fall times by index 0 to 7.
std::span<const double> LegacySoftStartTimes();
std::span<const double> LegacyTrTfTimes();
// The largest entry not above the value (0 below the first).
LONG IndexOfTime(std::span<const double> times, double seconds);
// The entry's time; the last one for any index outside 0 to 6.
double TimeOfIndex(std::span<const double> times, LONG index);

// A trigger level in fixed notation with at least three decimals and as many
// more as the value needs, so a small level never goes out as zero.
std::string FormatTriggerLevel(double value);

}  // namespace quvek::settings
