/*
 * Converts between narrow text and UTF-16 one ASCII character at a time, and at the first byte or
 * character of 0x80 or more hands the whole text to a UTF-8 converter.
 */
#include "framework/text.h"

#include <string>

#include "com/bstr.h"
#include "text/byte_text.h"
#include "text/number_text.h"

namespace quvek::text {

std::u16string Widen(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // Unsigned, because where plain char is signed a byte such as 0xC3 would be negative and miss
  // the 0x80 test.
  for (unsigned char c : s) {
    if (c >= 0x80) return vek::com::Utf8ToUtf16(s);
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
}

BSTR WidenToBstr(std::string_view s) {
  // Instrument commands are ASCII: one allocation, widened in one pass.
  BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(s.size()));
  // A null BSTR returns at once, before anything writes to it; a failed widening goes on to free
  // this one, so it does not leak.
  if (!out || vek::text::WidenAsciiTo(out, s)) return out;
  SysFreeString(out);
  return vek::com::AllocBstr(Widen(s));
}

std::string Narrow(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t c : s) {
    if (c >= 0x80) return vek::com::Utf16ToUtf8(s);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::u16string FormatLf(double value) { return Widen(vek::text::FormatFixed(value, 6)); }

std::u16string FormatLd(long long value) {
  std::string digits;
  vek::text::AppendDecimal(digits, value);
  return Widen(digits);
}

}  // namespace quvek::text
