/*
 * Holds the rules of an edit field for one number: range, display format, unit exponent, text
 * checks and the decision on each typed character. It touches no window: setters return the text
 * to show, and the reading methods take the field's text as an argument. The type held by the
 * minimum selects the mode, so no text is valid until a range is set. Float values are kept in the
 * base unit; formatting divides by ten to the unit exponent and GetFloat adds the exponent back.
 */
#include "appcommon/ValueEditCore.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "text/number_text.h"
#include "appcommon/WideText.h"

namespace vek::app {
using namespace vek::text;
namespace {

struct UNITPREFIX {
  int Exponent;
  char16_t Prefix;
};

constexpr std::array<UNITPREFIX, 8> kUnitPrefixes{{
    {-12, u'p'}, {-9, u'n'}, {-6, u'u'}, {-3, u'm'}, {3, u'k'}, {6, u'M'}, {9, u'G'}, {12, u'T'},
}};

constexpr char16_t kBackspace = 8;
// Ctrl with a letter arrives as the letter's place in the alphabet: A is 1, Z is 26.
constexpr char32_t kCtrlA = 1, kCtrlC = 3, kCtrlV = 22, kCtrlX = 24, kCtrlZ = 26;

// Rounds a float to a whole number, with ties to even in the default rounding mode: 2.5 gives 2.
std::int32_t ToInt(const std::variant<std::monostate, std::int32_t, float>& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (const auto* f = std::get_if<float>(&value)) {
    const double rounded = std::nearbyint(static_cast<double>(*f));
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // as 0 and never reaches the cast.
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) return 0;
    return static_cast<std::int32_t>(rounded);
  }
  return 0;
}

float ToFloat(const std::variant<std::monostate, std::int32_t, float>& value) {
  if (const auto* f = std::get_if<float>(&value)) return *f;
  if (const auto* i = std::get_if<std::int32_t>(&value)) return static_cast<float>(*i);
  return 0.0f;
}

}  // namespace

// Squares the factor for each bit of the exponent and multiplies in those that are set. For 10 to
// the 5 (binary 101) the result takes 10, skips 100 and takes 10000, giving 100000. A negative
// exponent inverts the finished product, so 10 to the -3 is 1 / 1000.
double CValueEditCore::PowInt(double base, int exponent) {
  // Widened before the sign change, because the smallest int has no positive counterpart in int.
  unsigned long long n = exponent < 0 ? -static_cast<long long>(exponent) : exponent;
  double result = 1.0;
  double factor = base;
  while (n != 0) {
    if (n & 1u) result *= factor;
    factor *= factor;
    n >>= 1;
  }
  return exponent < 0 ? 1.0 / result : result;
}

// Looks at the minimum alone. The range setters store both bounds with the same type, and the
// std::get calls on the maximum depend on that.
CValueEditCore::EMode CValueEditCore::GetMode() const {
  if (std::holds_alternative<std::int32_t>(m_Minimum)) return EMode::kInteger;
  if (std::holds_alternative<float>(m_Minimum)) return EMode::kFloat;
  return EMode::kNone;
}

// The digits count decimals in the base unit, and the exponent shifts them to the shown unit: 6
// digits with exponent -3 leave 3 decimals, and 0 digits with exponent 3 give 3, so 1500 appears
// as 1.500.
int CValueEditCore::FloatDecimals() const {
  const int decimals = m_Digits + m_Exponent;
  return decimals < 0 ? 0 : decimals;
}

std::u16string CValueEditCore::FormatInt(std::int32_t value) const {
  std::string text;
  if (m_Hexadecimal)
    AppendHex(text, static_cast<std::uint32_t>(value), m_Digits, true);
  else
    AppendDecimal(text, value);
  return WidenAscii(text);
}

std::u16string CValueEditCore::FormatFloat(float value) const {
  const double shown = static_cast<double>(value) / PowInt(10.0, m_Exponent);
  return m_Separators.ToLocaleNumber(WidenAscii(FormatFixed(shown, FloatDecimals())));
}

// Inward is 1 for a minimum and -1 for a maximum. With two decimals, a minimum of 0.124 rounds to
// 0.12, which the field refuses, so the second pass offers 0.13. If that is refused too, as in a
// range narrower than one shown unit, the nearest text is returned after all.
std::u16string CValueEditCore::FormatBound(float bound, int inward) const {
  // The nearest text at the shown precision, moved one shown unit inwards
  // when the field itself would refuse it: a range text the field does not
  // accept sends the user round in circles.
  const int decimals = FloatDecimals();
  const double unit = PowInt(10.0, -decimals);
  const double shown = static_cast<double>(bound) / PowInt(10.0, m_Exponent);
  const double nearest = std::nearbyint(shown / unit);
  std::u16string first;
  for (int step = 0; step < 2; ++step) {
    const double candidate = (nearest + step * inward) * unit;
    std::u16string text = m_Separators.ToLocaleNumber(
        WidenAscii(FormatFixed(candidate == 0.0 ? 0.0 : candidate, decimals) /* no "-0" */));
    if (IsValidText(text)) return text;
    if (step == 0) first = std::move(text);
  }
  return first;
}

// The held value is not clamped to the new range. With redisplay it is converted to an integer and
// its text returned; without, it keeps its former type and the caller gets no text.
std::optional<std::u16string> CValueEditCore::SetIntRange(std::int32_t min, std::int32_t max,
                                                          bool hexadecimal, int digits,
                                                          bool redisplay) {
  m_Minimum = min;
  m_Maximum = max;
  m_Hexadecimal = hexadecimal;
  m_Digits = digits;
  if (!redisplay) return std::nullopt;
  return SetInt(ToInt(m_Value));
}

std::optional<std::u16string> CValueEditCore::SetFloatRange(float min, float max, int digits,
                                                            bool redisplay) {
  m_Minimum = min;
  m_Maximum = max;
  m_Hexadecimal = false;
  m_Digits = digits;
  if (!redisplay) return std::nullopt;
  return SetFloat(ToFloat(m_Value));
}

// Changes how later text is formatted and read, but neither the held value nor the number on
// display, which stays in the old unit until a setter's text is shown. The "!" in the label marks
// the prefix's place: "[!s]" becomes "[ms]" for -3 and "[s]" for 0. An exponent missing from the
// table leaves the mark standing.
std::u16string CValueEditCore::SetUnitExponent(int exponent, std::u16string_view labelText) {
  m_Exponent = exponent;
  std::u16string label(labelText);
  const std::size_t mark = label.find(u'!');
  if (mark == std::u16string::npos) return label;
  if (exponent == 0) {
    label.erase(mark, 1);
    return label;
  }
  for (const UNITPREFIX& prefix : kUnitPrefixes) {
    if (prefix.Exponent == exponent) {
      label[mark] = prefix.Prefix;
      break;
    }
  }
  return label;
}

std::u16string CValueEditCore::SetInt(std::int32_t value) {
  m_Value = value;
  return FormatInt(value);
}

std::u16string CValueEditCore::SetFloat(float value) {
  m_Value = value;
  return FormatFloat(value);
}

std::int32_t CValueEditCore::GetInt(std::u16string_view text) const {
  return ParseLong(NarrowAscii(text), m_Hexadecimal ? 16 : 10);
}

// Text that does not start with a number gives 0, so callers that must tell this from a typed zero
// need IsValidText.
float CValueEditCore::GetFloat(std::u16string_view text) const {
  const std::string narrow = NarrowAscii(m_Separators.FromLocaleNumber(text));
  CTextScanner scan(narrow);
  double scanned = 0.0;
  if (!scan.Double(scanned)) return 0.0f;
  // The number's own digits read once, with the unit's exponent added to
  // its own: the float nearest to what was typed. A float read first and
  // then scaled is rounded twice (0.025 ms gave 2.5000001e-05 s).
  std::string_view number(narrow.data(), scan.Position());
  while (!number.empty() && (IsScanSpace(number.front()) || number.front() == '+')) number.remove_prefix(1);
  // An exponent typed by the user is split off and summed with the unit's: "1.5E+2" in a field
  // with exponent -3 becomes "1.5e-1", which is 0.15.
  int exponent = 0;
  const std::size_t mark = number.find_first_of("eE");
  if (mark != std::string_view::npos) {
    std::string_view digits = number.substr(mark + 1);
    // std::from_chars accepts a minus sign but no plus.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    // An exponent beyond any float is as good as one at the edge.
    if (read.ec == std::errc::result_out_of_range) exponent = digits.front() == '-' ? -100000 : 100000;
    number = number.substr(0, mark);
  }
  // Clamped before the sum, so that an extreme typed exponent cannot overflow the int.
  exponent = std::clamp(exponent, -100000, 100000) + m_Exponent;
  std::string shifted(number);
  shifted += 'e';
  shifted += std::to_string(exponent);
  float value = 0.0f;
  const auto read = std::from_chars(shifted.data(), shifted.data() + shifted.size(), value);
  // On a range error from_chars leaves the value untouched, at 0, so the result is taken from the
  // scanned double instead.
  if (read.ec != std::errc()) return static_cast<float>(scanned * PowInt(10.0, m_Exponent));  // beyond a float
  return value;
}

bool CValueEditCore::IsValidText(std::u16string_view text) const {
  switch (GetMode()) {
    case EMode::kInteger: {
      std::int32_t parsed = 0;
      // This call only settles that the whole text is a number; the range is then tested on what
      // GetInt returns, the same value a caller will read.
      if (!ParseWholeLong(NarrowAscii(text), m_Hexadecimal ? 16 : 10, parsed)) return false;
      const std::int32_t value = GetInt(text);
      return std::get<std::int32_t>(m_Minimum) <= value && value <= std::get<std::int32_t>(m_Maximum);
    }
    case EMode::kFloat: {
      double parsed = 0.0;
      if (!ParseWholeFloat(NarrowAscii(m_Separators.FromLocaleNumber(text)), parsed)) return false;
      const float value = GetFloat(text);
      if (std::isnan(value)) return false;
      // The tolerance is absolute and in the base unit. It is applied in double because a float
      // near 1000 has steps of about 6e-5 and would swallow it.
      const double min = static_cast<double>(std::get<float>(m_Minimum)) - 1e-6;
      const double max = static_cast<double>(std::get<float>(m_Maximum)) + 1e-6;
      return min <= value && value <= max;
    }
    case EMode::kNone:
      break;
  }
  return false;
}

// A field the user can reach is refused and left as it is, to be corrected. A hidden or disabled
// one is set to the minimum, which also changes the held value, and ResetText must then be shown.
VALIDATION CValueEditCore::Validate(std::u16string_view text, bool visibleAndEnabled) {
  VALIDATION outcome;
  if (IsValidText(text)) return outcome;
  if (visibleAndEnabled) {
    outcome.Result = EValidation::kRefuse;
    return outcome;
  }
  outcome.Result = EValidation::kResetToMinimum;
  switch (GetMode()) {
    case EMode::kInteger: outcome.ResetText = SetInt(std::get<std::int32_t>(m_Minimum)); break;
    case EMode::kFloat: outcome.ResetText = SetFloat(std::get<float>(m_Minimum)); break;
    case EMode::kNone: outcome.Result = EValidation::kValid; break;  // nothing to reset to
  }
  return outcome;
}

std::u16string CValueEditCore::GetRangeText() const {
  switch (GetMode()) {
    case EMode::kInteger:
      return FormatInt(std::get<std::int32_t>(m_Minimum)) + u" ~ " +
             FormatInt(std::get<std::int32_t>(m_Maximum));
    case EMode::kFloat:
      return FormatBound(std::get<float>(m_Minimum), 1) + u" ~ " + FormatBound(std::get<float>(m_Maximum), -1);
    case EMode::kNone:
      break;
  }
  return {};
}

std::u16string CValueEditCore::RefusedCharacterReason(char32_t c) const {
  std::u16string reason = u"\"";
  // A character beyond the 16-bit range needs a surrogate pair: U+1F600 leaves 0xF600 after the
  // subtraction, whose upper bits give 0xD83D and lower ten bits 0xDE00.
  if (c < 0x10000) {
    reason += static_cast<char16_t>(c);
  } else {
    reason += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    reason += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
  }
  reason += u"\" cannot be typed here: ";
  const char16_t decimal = m_Separators.GetDecimal();
  if (GetMode() == EMode::kInteger) {
    if (c == U'.' || c == U',' || c == decimal) return reason + u"whole numbers only";
    return reason + u"digits and a sign only";
  }
  const std::u16string shownDecimal = u"\"" + std::u16string(1, decimal) + u"\"";
  // A separator of another locale would be read as no number, or as a
  // number without its fraction: it is named for what it is here.
  if (c == U',' || c == U'.' || c == m_Separators.GetThousands())
    return reason + u"the decimal separator is " + shownDecimal;
  return reason + u"digits, a sign and " + shownDecimal + u" only";
}

// A decision returned untouched means refusal. Characters are judged one at a time without the
// text around them, so "1-2" can be typed and is left to IsValidText.
KEYDECISION CValueEditCore::OnChar(char32_t c) const {
  KEYDECISION decision;
  if (c >= 256) return decision;  // beep
  const char16_t decimal = m_Separators.GetDecimal();
  // A whole-number field takes no decimal separator: "60.5" would be read
  // as 60, or refused as out of range, far from where the point was typed.
  if (GetMode() == EMode::kInteger && (c == decimal || c == U'.')) return decision;  // beep
  if ((c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == kBackspace || c == decimal) {
    decision.Action = EKeyAction::kPass;
    decision.Character = static_cast<char16_t>(c);
    decision.MarkModified = m_Notify;
    return decision;
  }
  switch (c) {
    // Reached only where the locale's separator is not a point, as a point would have passed
    // above. The point is swapped for the locale's own separator, and MarkModified is not set for
    // it.
    case U'.':
      decision.Action = EKeyAction::kPostDecimal;
      decision.Character = decimal;
      return decision;
    case kCtrlA: decision.Action = EKeyAction::kSelectAll; return decision;
    case kCtrlC: decision.Action = EKeyAction::kCopy; return decision;
    // Paste, cut and undo can change the text, so they leave the switch to be marked; select all
    // and copy return at once.
    case kCtrlV: decision.Action = EKeyAction::kPaste; break;
    case kCtrlX: decision.Action = EKeyAction::kCut; break;
    case kCtrlZ: decision.Action = EKeyAction::kUndo; break;
    default: return decision;  // beep
  }
  decision.MarkModified = m_Notify;
  return decision;
}

}  // namespace vek::app
