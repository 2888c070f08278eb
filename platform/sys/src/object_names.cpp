/*
 * Turns a kind, a token and a free-form name into one object name by computation alone, so
 * processes with equal inputs arrive at the same object. PosixObjectName builds the prefix and
 * gives MangleName the room left after it. MangleName escapes byte by byte and falls back on a
 * hash only when that gets too long.
 */
#include "object_names.h"

#include "sys/state.h"

namespace vek::sys::detail {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
bool KeepsAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

std::string Fnv1a128Hex(std::string_view data) {
  using u128 = unsigned __int128;
  const u128 prime = (static_cast<u128>(1) << 88) | 0x13B;
  u128 hash = (static_cast<u128>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
  for (unsigned char c : data) {
    hash ^= c;
    hash *= prime;
  }
  return HexToken(static_cast<std::uint64_t>(hash >> 64), 16) +
         HexToken(static_cast<std::uint64_t>(hash), 16);
}

}  // namespace

std::uint64_t Fnv1a64(std::string_view data) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : data) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::string HexToken(std::uint64_t value, std::size_t digits) {
  std::string text(digits, '0');
  for (std::size_t i = 0; i < digits; ++i) {
    // Filled from the right, so 0x2f in four digits gives "002f".
    text[digits - 1 - i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  return text;
}

std::string MangleName(std::string_view name, std::size_t max_length) {
  std::string mangled;
  mangled.reserve(name.size());
  for (unsigned char c : name) {
    if (KeepsAsIs(c)) {
      mangled.push_back(static_cast<char>(c));
    } else {
      // ':' (0x3a) becomes "_3a"; '_' is escaped too, as "_5f", or a literal "_3a" would collide
      // with ':'.
      mangled.push_back('_');
      mangled.push_back(kHexDigits[c >> 4]);
      mangled.push_back(kHexDigits[c & 0xF]);
    }
  }
  if (mangled.size() <= max_length) return mangled;
  std::string hash = Fnv1a128Hex(name);
  // Hash and '~' take 33 characters, so a limit of 255 keeps 222; the cut may split an escape, but
  // the hash covers the whole name.
  std::size_t keep = max_length > hash.size() + 1 ? max_length - hash.size() - 1 : 0;
  mangled.resize(keep);
  mangled.push_back('~');
  mangled.append(hash);
  return mangled.substr(0, max_length);
}

std::string PosixObjectName(std::string_view kind, std::string_view name, std::size_t max_length) {
  return PosixObjectName(kind, name, max_length, NamespaceToken());
}

std::string PosixObjectName(std::string_view kind, std::string_view name, std::size_t max_length,
                            std::string_view token) {
  std::string prefix = "vek-";
  prefix.append(token);
  prefix.push_back('-');
  prefix.append(kind);
  prefix.push_back('-');
  return "/" + prefix + MangleName(name, max_length - prefix.size());
}

}  // namespace vek::sys::detail
