#pragma once
// Small text helpers of the driver: locale-free case folding and comparison
// over narrow and wide text, and the wide number texts of error messages
// (numbers themselves are formatted by text/number_text.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "com/bstr.h"

namespace quvek::text {

inline std::string_view AsView(const char* s) { return s ? std::string_view(s) : std::string_view(); }
inline std::u16string_view AsView(const char16_t* s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}
inline std::string_view AsView(std::string_view s) { return s; }
inline std::u16string_view AsView(std::u16string_view s) { return s; }
inline std::string_view AsView(const std::string& s) { return s; }
inline std::u16string_view AsView(const std::u16string& s) { return s; }

template <class C>
constexpr C ToUpper(C c) {
  return (c >= C('a') && c <= C('z')) ? C(c - C('a') + C('A')) : c;
}

// Equal ignoring ASCII letter case; the two texts may differ in character type.
template <class C1, class C2>
bool EqualsNoCase(std::basic_string_view<C1> a, std::basic_string_view<C2> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (static_cast<char32_t>(ToUpper(a[i])) != static_cast<char32_t>(ToUpper(b[i]))) return false;
  }
  return true;
}

template <class C>
std::basic_string<C> UpperCopy(std::basic_string_view<C> s) {
  std::basic_string<C> out(s);
  for (auto& c : out) c = ToUpper(c);
  return out;
}

// Drops leading and trailing characters up to and including the blank (code 32 and below).
template <class C>
std::basic_string_view<C> TrimBlanks(std::basic_string_view<C> s) {
  while (!s.empty() && static_cast<char32_t>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<char32_t>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// A reply without its line end (the trailing CR and LF characters).
inline std::string_view WithoutLineEnd(std::string_view reply) {
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.remove_suffix(1);
  return reply;
}

// ASCII instrument text to UTF-16 and back (non-ASCII goes through UTF-8).
std::u16string Widen(std::string_view s);
// The same straight into a new BSTR (null when out of memory).
BSTR WidenToBstr(std::string_view s);
std::string Narrow(std::u16string_view s);

// "%lf" (six decimals) and "%ld", as error texts show refused values.
std::u16string FormatLf(double value);
std::u16string FormatLd(long long value);

}  // namespace quvek::text
