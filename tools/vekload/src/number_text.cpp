/*
 * Converts numbers to and from text with std::to_chars and std::from_chars, which ignore the
 * locale. ParseInt builds on ParseReal, which trims blanks and rejects anything left over after
 * the number. Case folding touches ASCII letters only.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vek::vekload::detail {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string FormatFixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so the buffer leaves room for dozens of
  // decimals. If they still do not fit, the shortest form is returned.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return FormatShortest(value);
  return std::string(buf, res.ptr);
}

std::string FormatShortest(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string FormatInt(long long value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<double> ParseReal(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes a minus of its own, so without this test "+-5" would pass as -5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing must reach the end of the text: "5V" stops after the 5 and fails. "1e999" fails as out
  // of range.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", which are refused here.
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<long long> ParseInt(std::string_view text) {
  auto real = ParseReal(text);
  // The limit lies just below 2^53, where a double still holds each whole number exactly and the
  // cast fits.
  if (!real || std::fabs(*real) > 9.0e15) return std::nullopt;
  const double rounded = std::nearbyint(*real);
  if (std::fabs(rounded - *real) > 1e-9) return std::nullopt;
  return static_cast<long long>(rounded);
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

}  // namespace vek::vekload::detail
