/*
 * Defines the 128-bit identifier that names interfaces and classes, with its text parser,
 * comparison and hash. Parsing collects the hex digits as 16 bytes in text order and then
 * assembles the fields from them. It is constexpr, so Guid can turn literals into constants during
 * compilation, while TryParseGuid also serves text known only at run time.
 */
#pragma once
// GUIDs: compile-time parsing of "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", printing, hashing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Default construction zeroes every field, which makes it equal to GUID_NULL.
struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using REFGUID = const GUID&;

inline constexpr GUID GUID_NULL{};

namespace vek::com {

namespace detail {
// Takes both letter cases, so the case of the text does not affect the parsed value; -1 marks a
// character that is not a hex digit.
constexpr int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

// Parses "{8-4-4-4-12}" (braces optional). Returns nullopt on any malformed text.
constexpr std::optional<GUID> TryParseGuid(std::string_view text) {
  // 38 characters are the 36 of the bare form plus two braces. Text with a single brace has 37 and
  // is rejected by the next size test.
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return std::nullopt;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return std::nullopt;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::uint8_t bytes[16] = {};
  int n = 0;
  for (std::size_t i = 0; i < 36;) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    int hi = detail::HexValue(text[i]);
    int lo = detail::HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  GUID g;
  // Shifts make the first byte the most significant whatever the host's byte order: 0000010C gives
  // bytes 00 00 01 0C and Data1 0x10C. Widening first keeps the shift by 24 out of signed int.
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return g;
}

// For literals: a malformed literal fails to compile when used in a constant expression.
consteval GUID Guid(std::string_view text) {
  auto g = TryParseGuid(text);
  // A throw that is reached cannot be part of a constant expression, which is what stops the
  // compilation.
  if (!g) throw "malformed GUID literal";
  return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry keeps them.
std::string GuidToString(const GUID& g);
std::u16string GuidToWString(const GUID& g);

}  // namespace vek::com

template <>
struct std::hash<GUID> {
  // Covers the same fields as operator==, so equal GUIDs hash alike, as unordered containers
  // require. Unsigned overflow in the multiplications simply wraps.
  std::size_t operator()(const GUID& g) const noexcept {
    std::size_t h = g.Data1;
    h = h * 31 + g.Data2;
    h = h * 31 + g.Data3;
    for (auto b : g.Data4) h = h * 31 + b;
    return h;
  }
};
