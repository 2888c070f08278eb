#include "framework/text.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

#include "com/bstr.h"

namespace quvek::text {

std::u16string Widen(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c >= 0x80) return vek::com::Utf8ToUtf16(s);
    out.push_back(static_cast<char16_t>(c));
  }
  return out;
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

std::string FormatFixed(double value, int precision) {
  if (precision < 0) precision = 0;
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Integer part of a finite double has at most 309 digits.
  std::vector<char> buffer(static_cast<std::size_t>(precision) + 330);
  auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, precision);
  if (ec != std::errc()) return {};
  return std::string(buffer.data(), end);
}

std::u16string FormatLf(double value) { return Widen(FormatFixed(value, 6)); }

std::u16string FormatLd(long long value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return Widen(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace quvek::text
