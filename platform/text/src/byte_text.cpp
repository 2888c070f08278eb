#include "text/byte_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vek::text {

std::u16string WidenBytes(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  WidenBytesTo(out.data(), bytes);
  return out;
}

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Widens every byte; returns 0x80 or more when any byte lies above ASCII.
// Messages go by the thousand: sixteen at a time with SSE2, else four where
// the byte order allows.
unsigned WidenAndOr(char16_t* out, std::string_view bytes) {
  std::size_t i = 0;
  std::uint32_t seen = 0;
#if defined(__SSE2__)
  if (bytes.size() >= 16) {
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    const auto widen16 = [&](std::size_t at) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      any = _mm_or_si128(any, b);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi8(b, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 8), _mm_unpackhi_epi8(b, zero));
    };
    for (; i + 16 <= bytes.size(); i += 16) widen16(i);
    // The rest as the last sixteen, overlapping what is done: same bytes, same result.
    if (i < bytes.size()) widen16(bytes.size() - 16);
    i = bytes.size();
    if (_mm_movemask_epi8(any) != 0) seen = 0x80;
  }
#endif
  if constexpr (kLittleEndian) {
    for (; i + 4 <= bytes.size(); i += 4) {
      std::uint32_t b;
      std::memcpy(&b, bytes.data() + i, sizeof b);
      seen |= b;
      const std::uint64_t w = (b & 0xFFu) | (std::uint64_t{b & 0xFF00u} << 8) | (std::uint64_t{b & 0xFF0000u} << 16) |
                              (std::uint64_t{b & 0xFF000000u} << 24);
      std::memcpy(out + i, &w, sizeof w);
    }
    seen = (seen | (seen >> 8) | (seen >> 16) | (seen >> 24)) & 0xFFu;
  }
  for (; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    seen |= c;
    out[i] = c;
  }
  return seen;
}

}  // namespace

void WidenBytesTo(char16_t* out, std::string_view bytes) { WidenAndOr(out, bytes); }

bool WidenAsciiTo(char16_t* out, std::string_view bytes) { return WidenAndOr(out, bytes) < 0x80u; }

bool IsAscii(std::string_view bytes) {
  // Eight at a time, the rest as the last eight: a message is a few dozen bytes.
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::size_t size = bytes.size();
  if (size < 8) {
    unsigned seen = 0;
    for (char c : bytes) seen |= static_cast<unsigned char>(c);
    return seen < 0x80u;
  }
  std::uint64_t seen = 0, w;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&w, bytes.data() + i, sizeof w);
    seen |= w;
  }
  std::memcpy(&w, bytes.data() + size - 8, sizeof w);
  return ((seen | w) & kHigh) == 0;
}

std::string NarrowBytes(std::u16string_view text, char16_t highest, char replacement) {
  std::string out;
  NarrowBytesTo(out, text, highest, replacement);
  return out;
}

void NarrowBytesTo(std::string& out, std::u16string_view text, char16_t highest, char replacement) {
  out.resize(text.size());
  char* to = out.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen characters at a time while none lies above a byte.
  if (highest >= 0xFF && text.size() >= 16) {
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    // False (nothing stored) when a character there lies above a byte.
    const auto narrow16 = [&](std::size_t at) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + 8));
      const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) != 0xFFFF) return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(a, b));
      return true;
    };
    while (i + 16 <= text.size() && narrow16(i)) i += 16;
    // The rest as the last sixteen, overlapping what is done.
    if (i + 16 > text.size() && i < text.size() && narrow16(text.size() - 16)) i = text.size();
  }
#endif
  if constexpr (kLittleEndian) {
    // Four characters at a time while none lies above a byte.
    if (highest >= 0xFF) {
      for (; i + 4 <= text.size(); i += 4) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, sizeof w);
        if (w & 0xFF00FF00FF00FF00ull) break;
        const auto b = static_cast<std::uint32_t>((w & 0xFFu) | ((w >> 8) & 0xFF00u) | ((w >> 16) & 0xFF0000u) |
                                                  ((w >> 24) & 0xFF000000u));
        std::memcpy(to + i, &b, sizeof b);
      }
    }
  }
  for (; i < text.size(); ++i) to[i] = text[i] <= highest ? static_cast<char>(text[i]) : replacement;
}

}  // namespace vek::text
