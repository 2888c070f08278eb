#pragma once
// CValueEditCore: everything the numeric field of both programs decides,
// without a window. The field widget holds one, shows the texts it returns and
// carries out the key and validation decisions (beep, focus, posted edits).
//
// Integer mode shows "%ld" or, hexadecimal, "%0*lX"; float mode shows
// value / 10^exponent with digits + exponent decimals in the user's separators.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "appcommon/LocaleInfo.h"

namespace vek::app {

// What the field does with one typed character.
enum class EKeyAction {
  kPass,          // insert the character as typed
  kPostDecimal,   // post the locale decimal character in its place
  kSelectAll,     // Ctrl+A
  kCopy,          // Ctrl+C
  kPaste,         // Ctrl+V
  kCut,           // Ctrl+X
  kUndo,          // Ctrl+Z
  kBeep,          // refuse with the default beep
};

struct KEYDECISION {
  EKeyAction Action = EKeyAction::kBeep;
  char16_t Character = 0;      // the character to insert or post
  bool MarkModified = false;   // the document becomes modified (notify on)
};

// Outcome of Validate.
enum class EValidation {
  kValid,            // leave the field as it is
  kRefuse,           // visible and enabled: focus, select all, beep; the caller stops
  kResetToMinimum,   // hidden or disabled: show ResetText (the minimum) and go on
};

struct VALIDATION {
  EValidation Result = EValidation::kValid;
  std::u16string ResetText;  // for kResetToMinimum
  bool Passes() const { return Result != EValidation::kRefuse; }
};

class CValueEditCore {
 public:
  enum class EMode { kNone, kInteger, kFloat };

  CValueEditCore() = default;
  explicit CValueEditCore(const CLocaleInfo& separators) : m_Separators(separators) {}

  // Bounds and presentation. With redisplay the stored value is shown again:
  // the returned text is what the field must show.
  std::optional<std::u16string> SetIntRange(std::int32_t min, std::int32_t max, bool hexadecimal,
                                            int digits, bool redisplay);
  std::optional<std::u16string> SetFloatRange(float min, float max, int digits, bool redisplay);

  // Stores the exponent and returns the unit label rewritten for it: the first
  // '!' becomes the prefix of the exponent (u, m, k, M, ...; removed for 0).
  // A label without '!' and an exponent without an SI prefix leave it as is.
  std::u16string SetUnitExponent(int exponent, std::u16string_view labelText);

  // Text to show for a value; the value is stored.
  std::u16string SetInt(std::int32_t value);
  std::u16string SetFloat(float value);

  // The field's text read back (prefix parse: "12x" reads 12, "" reads 0).
  // A float is the one nearest to the text times 10^exponent.
  std::int32_t GetInt(std::u16string_view text) const;
  float GetFloat(std::u16string_view text) const;

  // Range check of the field's text. Only text that is wholly a number of the
  // field's kind is considered; anything else, empty text included, is invalid.
  VALIDATION Validate(std::u16string_view text, bool visibleAndEnabled);
  // The same check without any consequence: is the text a number of the
  // field's kind within its range?
  bool IsValidText(std::u16string_view text) const;

  // "min ~ max" in display form; empty in no mode. Float bounds are shown at
  // the field's precision as values the field accepts: the minimum rounded
  // up, the maximum down.
  std::u16string GetRangeText() const;

  // The keystroke filter. A whole-number field refuses the decimal separator.
  KEYDECISION OnChar(char32_t c) const;
  // Why OnChar refuses a character: "\"e\" cannot be typed here: digits, a
  // sign and \".\" only" and the like.
  std::u16string RefusedCharacterReason(char32_t c) const;

  void SetNotify(bool notify) { m_Notify = notify; }
  bool GetNotify() const { return m_Notify; }
  EMode GetMode() const;
  int GetExponent() const { return m_Exponent; }
  int GetDigits() const { return m_Digits; }
  bool IsHexadecimal() const { return m_Hexadecimal; }
  const CLocaleInfo& GetSeparators() const { return m_Separators; }

  // 10^exponent by repeated squaring (reciprocal for a negative exponent).
  static double PowInt(double base, int exponent);

 private:
  using Value = std::variant<std::monostate, std::int32_t, float>;

  int FloatDecimals() const;
  std::u16string FormatInt(std::int32_t value) const;
  std::u16string FormatFloat(float value) const;
  // A float bound's text; inward is +1 for the minimum, -1 for the maximum.
  std::u16string FormatBound(float bound, int inward) const;

  int m_Exponent = 0;
  bool m_Notify = true;
  CLocaleInfo m_Separators;
  bool m_Hexadecimal = false;
  int m_Digits = 0;
  Value m_Minimum;
  Value m_Maximum;
  Value m_Value;
};

}  // namespace vek::app
