#pragma once
// The user's number separators and the locale helpers of both programs.
// Only numbers shown to the user pass through here; files and the registry
// always use a point (NumberText.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace vek::app {

using LCTYPE = std::uint32_t;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;

class CLocaleInfo {
 public:
  // The separators of the process's current numeric locale (the user's once
  // the program has taken the environment's locale).
  CLocaleInfo();
  // Explicit separators; thousands 0 means the locale has none.
  CLocaleInfo(char16_t decimal, char16_t thousands) : m_Decimal(decimal), m_Thousands(thousands) {}

  char16_t GetDecimal() const { return m_Decimal; }
  char16_t GetThousands() const { return m_Thousands; }

  // '.' becomes the decimal character and ',' the thousands character, each
  // character changed at most once (so swapped separators convert right).
  std::u16string ToLocaleNumber(std::u16string_view text) const;
  // The reverse: decimal character to '.', thousands character to ','.
  std::u16string FromLocaleNumber(std::u16string_view text) const;

 private:
  char16_t m_Decimal = u'.';
  char16_t m_Thousands = u',';
};

// The text of a locale item of the current numeric locale (LOCALE_SDECIMAL,
// LOCALE_STHOUSAND); returns its length plus one for the terminator, or 0.
int GetLocaleString(LCTYPE type, std::u16string& out);

// Directory of the running program, with its trailing separator.
std::string GetModuleDirectory();

// Whole-text number test: blanks and tabs around one number; a text that
// converts to 0.0 must begin with '0' ("-0" and ".0" fail).
bool IsNumber(std::u16string_view text, double* out);

}  // namespace vek::app
