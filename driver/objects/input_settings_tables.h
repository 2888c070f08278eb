#pragma once
// The channel settings as data: each property's commands in both command
// sets with what a set does that has no plain command for it, its cache
// entry, its limits and read default; the words of the enumerated settings;
// the older set's time-index tables and function pairs.
#include <span>
#include <string>
#include <string_view>

#include "framework/model_info.h"
#include "sys/wintypes.h"

namespace quvek::settings {

// Which limits a real setting obeys.
enum class Limit {
  kCurrent,
  kOcp,
  kPower,
  kOpp,
  kVoltage,
  kUvp,
  kConductance,
  kSlewRate,
  kSoftStart,
  kScpiSoftStartWrite,  // the SCPI write's own fixed range, 0 to 1 s
  kNone,                // no limits (indexed times take the table's range)
};

struct MINMAX {
  double Minimum;
  double Maximum;
};
MINMAX LimitsOf(Limit limit, const MODEL_INFO& model);

// How a command set handles a setting.
enum class Policy {
  kSend,              // the commands below
  kSelectThenIgnore,  // write: channel selected, nothing sent; read: not supported
  kIgnoreFixedRead,   // write: channel selected, nothing sent; read: Fixed, no exchange
  kNotSupported,      // write: not supported; read: Fixed, no exchange
  kFixedValue,        // write: Fixed only, nothing sent; read: Fixed, no exchange
  kResistance,        // the commands take 1/value, the read gives 1/reply
  kTimeIndex,         // the commands take an index into Times
  kRangePair,         // older current range: current and resistance range together
  kFunctionPair,      // older function: the "CCCR" and "CV" pair
};

// One command set's commands of a setting and its policy.
struct COMMANDS {
  std::string_view Write = {};
  std::string_view Read = {};
  std::u16string_view Entry = {};  // cache entry; empty: none
  Policy Handling = Policy::kSend;
  double Fixed = 0;                    // kIgnoreFixedRead, kNotSupported, kFixedValue
  std::span<const double> Times = {};  // kTimeIndex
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
  kTrTf,
};

struct REAL_SETTING {
  std::u16string_view Property;  // method names are "put_" / "get_" and this
  COMMANDS Scpi;
  COMMANDS Legacy;
  Limit Limits;
  double ReadDefault;
  std::u16string_view Invalidates;  // entry forgotten before each write; empty: none
  bool Triggered;                   // applies on a trigger: written in full, never read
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
  // The older set (no words): its policy, and the commands of the pairs.
  COMMANDS Legacy;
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

enum class IntProperty { kCutoffTimer, kResponse };

struct INT_SETTING {
  std::u16string_view Property;
  COMMANDS Scpi;
  COMMANDS Legacy;
  LONG Minimum;
  LONG Maximum;
  LONG ReadDefault;
};
const INT_SETTING& Setting(IntProperty property);
// The enumeration value of a word (whole, case-sensitive), or -1.
LONG ValueOfWord(std::span<const std::string_view> words, std::string_view word);
std::string_view WordOfValue(std::span<const std::string_view> words, LONG value);

// The second command of the older set's pairs: the resistance range sent
// with the current range, the CV add-on sent with the function.
inline constexpr std::string_view kLegacyResistanceRange = "CRRANGE";
inline constexpr std::string_view kLegacyFunctionCv = "CV";
inline constexpr std::string_view kResponsePairQuery = "FUNC:RESP:CV?;CR?";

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

// Older command set: soft-start and rise/fall times by index 0 to 7 (the
// rows' Times).
// The largest entry not above the value (0 below the first).
LONG IndexOfTime(std::span<const double> times, double seconds);
// The entry's time; the last one for any index outside 0 to 6.
double TimeOfIndex(std::span<const double> times, LONG index);

// A trigger level in fixed notation with at least three decimals and as many
// more as the value needs, so a small level never goes out as zero.
std::string FormatTriggerLevel(double value);

}  // namespace quvek::settings
