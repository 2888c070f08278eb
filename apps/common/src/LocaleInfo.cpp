/*
 * Converts numbers between the program's form (point and comma) and the locale's separators, and
 * also finds the program's folder and tests whether a text is a number. A CLocaleInfo reads the
 * separators once, at construction, and its two converters then swap them.
 */
#include "appcommon/LocaleInfo.h"

#include <langinfo.h>

#include <filesystem>
#include <system_error>

#include "text/number_text.h"
#include "appcommon/WideText.h"

namespace vek::app {
using namespace vek::text;
namespace {

char16_t FirstCharacter(std::u16string_view text) { return text.empty() ? u'\0' : text.front(); }

}  // namespace

CLocaleInfo::CLocaleInfo() {
  std::u16string text;
  if (GetLocaleString(LOCALE_SDECIMAL, text) > 1) m_Decimal = FirstCharacter(text);
  m_Thousands = GetLocaleString(LOCALE_STHOUSAND, text) > 1 ? FirstCharacter(text) : u'\0';
}

std::u16string CLocaleInfo::ToLocaleNumber(std::u16string_view text) const {
  std::u16string out(text);
  // Each character is replaced at most once, so swapped separators do not undo each other: with a
  // decimal comma and a thousands point, 1,234.5 becomes 1.234,5.
  for (char16_t& c : out) {
    if (c == u'.')
      c = m_Decimal;
    else if (c == u',' && m_Thousands != u'\0')
      c = m_Thousands;
  }
  return out;
}

std::u16string CLocaleInfo::FromLocaleNumber(std::u16string_view text) const {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c == m_Decimal)
      c = u'.';
    else if (m_Thousands != u'\0' && c == m_Thousands)
      c = u',';
  }
  return out;
}

// The result is the length plus one, so above 1 means a text that is not empty; an unknown type
// gives 0.
int GetLocaleString(LCTYPE type, std::u16string& out) {
  const char* text = nullptr;
  switch (type) {
    case LOCALE_SDECIMAL: text = nl_langinfo(RADIXCHAR); break;
    case LOCALE_STHOUSAND: text = nl_langinfo(THOUSEP); break;
    default: break;
  }
  if (!text) {
    out.clear();
    return 0;
  }
  out = FromUtf8(text);
  return static_cast<int>(out.size()) + 1;
}

std::string GetModuleDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::string dir = exe.parent_path().string();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

bool IsNumber(std::u16string_view text, double* out) {
  std::size_t start = 0;
  while (start < text.size() && (text[start] == u' ' || text[start] == u'\t')) ++start;
  const std::string narrow = NarrowAscii(text.substr(start));
  CTextScanner scan(narrow);
  double value = 0.0;
  std::size_t end = 0;
  if (scan.Double(value, true)) end = scan.Position();
  if (out) *out = value;
  // A value of 0 may also mean that nothing was scanned, so it is accepted only when the text
  // starts with the digit 0: "0.0" passes, "abc" does not.
  if (value == 0.0 && (narrow.empty() || narrow.front() != '0')) return false;
  while (end < narrow.size() && (narrow[end] == ' ' || narrow[end] == '\t')) ++end;
  return end == narrow.size();
}

}  // namespace vek::app
