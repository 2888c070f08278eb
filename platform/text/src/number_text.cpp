#include "text/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace vek::text {
namespace {

bool IsDigit(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0' < base;
  if (base == 16) return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  return false;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (Lower(text[pos + i]) != word[i]) return false;
  return true;
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Converts an already checked number span (sign, digits, point, exponent, or
// inf/nan), correctly rounded to T.
template <class T>
T ConvertSpan(std::string_view span) {
  bool negative = false;
  std::string_view body = span;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (!body.empty() && (Lower(body[0]) == 'i' || Lower(body[0]) == 'n')) {
    T v = Lower(body[0]) == 'i' ? std::numeric_limits<T>::infinity()
                                : std::numeric_limits<T>::quiet_NaN();
    return negative ? -v : v;
  }
  T v = 0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), v,
                                      std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: strtod in the "C" locale gives HUGE_VAL or the
    // denormal/zero that scanf would store.
    const std::string copy(body);
    if constexpr (std::is_same_v<T, float>)
      v = strtof_l(copy.c_str(), nullptr, CLocale());
    else
      v = strtod_l(copy.c_str(), nullptr, CLocale());
  } else if (result.ec != std::errc()) {
    v = 0;
  }
  return negative ? -v : v;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n / 10^decimals in fixed notation with at least one digit before the point,
// written from the last digit back. n < 10^16.
char* WriteScaled(char* first, bool negative, std::uint64_t n, int decimals) {
  static constexpr std::uint64_t kPowers[] = {
      1ULL,           10ULL,           100ULL,           1000ULL,           10000ULL,         100000ULL,
      1000000ULL,     10000000ULL,     100000000ULL,     1000000000ULL,     10000000000ULL,   100000000000ULL,
      1000000000000ULL, 10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL};
  const int estimate = (std::bit_width(n) * 1233) >> 12;
  const int digits = std::max(estimate + (n >= kPowers[estimate] ? 1 : 0), decimals + 1);
  char* out = first;
  if (negative) *out++ = '-';
  char* const end = out + digits + (decimals > 0 ? 1 : 0);
  char* p = end;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (left > 0) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  for (; p - out >= 2; n /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
  }
  if (p != out) *--p = static_cast<char>('0' + n % 10);
  return end;
}

constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr std::uint64_t kScaledLimit = 10000000000000000ULL;  // what WriteScaled takes

// m x 2^e (e < 0) times 10^decimals, rounded half to even on the bits shifted
// out: the integer printf rounds the exact value to.
template <class Wide>
Wide RoundScaled(std::uint64_t m, int e, int decimals) {
  const Wide scaled = Wide{m} * kScale[decimals];
  const int shift = -e;
  if (shift >= static_cast<int>(sizeof(Wide) * 8) - 1) return 0;  // below half a unit
  const Wide n = scaled >> shift;
  const Wide rest = scaled & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  // (Without branches: which way a value rounds follows no pattern.)
  return n + static_cast<Wide>((rest > half) | ((rest == half) & ((n & 1u) != 0)));
}

// Up to four decimals m x 10^d is m x 5^d (below 2^63: m < 2^53, 5^4 < 2^10)
// shifted left by d: with the d taken off the right shift, the quotient and
// the bits shifted out are the same, in 64 bits. `shift` lies in [1, 63].
std::uint64_t RoundScaledShort(std::uint64_t m, int shift, int decimals) {
  constexpr std::uint64_t kPowersOfFive[] = {1, 5, 25, 125, 625};
  const std::uint64_t scaled = m * kPowersOfFive[decimals];
  const std::uint64_t n = scaled >> shift;
  const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  return n + static_cast<std::uint64_t>((rest > half) | ((rest == half) & ((n & 1u) != 0)));
}

// n / 10^D in fixed notation, for D up to four: the decimals in pairs from
// the back, the whole part as to_chars writes it.
template <int D>
char* WriteShortScaled(char* out, bool negative, std::uint64_t n) {
  if (negative) *out++ = '-';
  constexpr std::uint64_t kUnit = kScale[D];
  out = std::to_chars(out, out + 20, n / kUnit).ptr;
  if constexpr (D == 0) {
    return out;
  } else {
    auto fraction = static_cast<std::uint32_t>(n % kUnit);
    *out++ = '.';
    char* const end = out + D;
    char* p = end;
    for (int left = D; left >= 2; left -= 2) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (fraction % 100), 2);
      fraction /= 100;
    }
    if constexpr (D % 2 != 0) *--p = static_cast<char>('0' + fraction);
    return end;
  }
}

}  // namespace

char* FormatFixedTo(char* first, double v, int decimals) {
  if (decimals < 0) decimals = 6;
  if (decimals > kMaxFixedDecimals) decimals = kMaxFixedDecimals;
  if (decimals <= 4) {
    // Commands' values, with up to four decimals and below 2^53 / 10^d.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    const int e = biased == 0 ? -1074 : static_cast<int>(biased) - 1075;
    const int shift = -(e + decimals);
    if (biased != 0x7FFu && shift > 0) {
      const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
      const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
      // Past 63 bits of shift the scaled value (below 2^63) is under half a unit.
      const std::uint64_t n = shift < 64 ? RoundScaledShort(m, shift, decimals) : 0;
      const bool negative = std::signbit(v);
      switch (decimals) {
        case 0: return WriteShortScaled<0>(first, negative, n);
        case 1: return WriteShortScaled<1>(first, negative, n);
        case 2: return WriteShortScaled<2>(first, negative, n);
        case 3: return WriteShortScaled<3>(first, negative, n);
        default: return WriteShortScaled<4>(first, negative, n);
      }
    }
  }
  if (decimals <= 6) {
    // The values instruments and files hold: below 2^53 (e < 0) exactly as
    // for floats, in 128 bits; the rest (large, inf, NaN) through to_chars.
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FFu;
    const int e = biased == 0 ? -1074 : static_cast<int>(biased) - 1075;
    if (biased != 0x7FFu && e < 0) {
      const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
      const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
      // The scaled value may pass 64 bits (m < 2^53, 10^6 < 2^20), and so may
      // the rounded one: it is checked against the limit before it narrows.
      const unsigned __int128 n = RoundScaled<unsigned __int128>(m, e, decimals);
      if (n < kScaledLimit)
        return WriteScaled(first, std::signbit(v), static_cast<std::uint64_t>(n), decimals);
    }
  }
  auto [ptr, ec] = std::to_chars(first, first + kFixedTextCapacity, v,
                                 std::chars_format::fixed, decimals);
  return ec == std::errc() ? ptr : first;
}

void AppendFixed(std::string& out, double v, int decimals) {
  std::array<char, kFixedTextCapacity> buffer;
  char* end = FormatFixedTo(buffer.data(), v, decimals);
  out.append(buffer.data(), end);
}

std::string FormatFixed(double v, int decimals) {
  std::string out;
  AppendFixed(out, v, decimals);
  return out;
}

char* FormatFixedTo(char* first, float v, int decimals) {
  if (decimals < 0 || decimals > 6) return FormatFixedTo(first, static_cast<double>(v), decimals);
  // v is m x 2^e exactly; below 2^23 (e < 0) m x 10^d (< 2^44) shifted right
  // by -e and rounded half to even on the bits shifted out is the integer
  // printf rounds to. Larger values and inf/NaN take the double form.
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const unsigned biased = (bits >> 23) & 0xFFu;
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  if (biased == 0xFFu || e >= 0) return FormatFixedTo(first, static_cast<double>(v), decimals);
  const std::uint64_t m = biased == 0 ? (bits & 0x7FFFFFu) : (bits & 0x7FFFFFu) | 0x800000u;
  return WriteScaled(first, std::signbit(v), RoundScaled<std::uint64_t>(m, e, decimals), decimals);
}

char* FormatFloatTextTo(char* first, float v, int decimals) {
  if (std::isnan(v)) {
    constexpr std::string_view kNan = "NAN";
    return std::copy(kNan.begin(), kNan.end(), first);
  }
  return FormatFixedTo(first, v, decimals);
}

namespace {

// Whether n / 10^decimals reads back as the float m x 2^e (normal, m with its
// leading bit, -60 <= e < 0): it lies inside the float's rounding interval,
// a bound itself counting when round-half-to-even picks m. Exact, in 128 bits.
bool ScaledReadsBack(std::uint64_t n, std::uint64_t m, int e, bool lowerHalfStep, int decimals) {
  using Wide = unsigned __int128;
  const Wide x = Wide{n} << (2 - e);
  const Wide hi = Wide{4 * m + 2} * kScale[decimals];
  const Wide lo = Wide{lowerHalfStep ? 4 * m - 1 : 4 * m - 2} * kScale[decimals];
  const bool even = (m & 1u) == 0;
  return (x < hi || (x == hi && even)) && (x > lo || (x == lo && even));
}

}  // namespace

char* FormatFloatKeptTo(char* first, float v, int decimals) {
  if (decimals < 0) decimals = 6;
  if (!std::isfinite(v) || v == 0.0f || decimals >= kMaxFixedDecimals) return FormatFloatTextTo(first, v, decimals);
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const unsigned biased = (bits >> 23) & 0xFFu;
  const int e = static_cast<int>(biased) - 150;
  // From 2^23 on a float is an integer and any count of decimals keeps it.
  if (e >= 0) return FormatFixedTo(first, v, decimals);
  const std::uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
  // Up to nine decimals m x 10^d stays below 2^54, and n shifted back below 2^116.
  constexpr int kExactDecimals = 9;
  if (biased != 0 && e >= -60) {
    const bool lowerHalfStep = m == 0x800000u && biased > 1;
    for (int d = decimals; d <= kExactDecimals; ++d) {
      const std::uint64_t n = RoundScaled<std::uint64_t>(m, e, d);
      if (ScaledReadsBack(n, m, e, lowerHalfStep, d)) return WriteScaled(first, std::signbit(v), n, d);
    }
    decimals = std::max(decimals, kExactDecimals + 1);
  }
  // Tiny values and many decimals: written, then read back to compare.
  for (int d = decimals;; ++d) {
    char* end = FormatFixedTo(first, static_cast<double>(v), d);
    if (d >= kMaxFixedDecimals || ConvertSpan<float>(std::string_view(first, static_cast<std::size_t>(end - first))) == v)
      return end;
  }
}

char* FormatDecimalTo(char* first, long long v) {
  return std::to_chars(first, first + 21, v).ptr;
}

void AppendDecimal(std::string& out, long long v) {
  std::array<char, 24> buffer;
  char* end = FormatDecimalTo(buffer.data(), v);
  out.append(buffer.data(), end);
}

void AppendHex(std::string& out, std::uint32_t v, int width, bool upper) {
  std::array<char, 16> digits;
  auto [ptr, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), v, 16);
  (void)ec;
  const auto count = static_cast<int>(ptr - digits.data());
  if (width > 32) width = 32;
  if (width > count) out.append(static_cast<std::size_t>(width - count), '0');
  for (char* p = digits.data(); p != ptr; ++p)
    out.push_back(upper && *p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p);
}

std::int32_t ParseLong(std::string_view text, int base, std::size_t* used) {
  std::size_t pos = 0;
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (base == 16 && pos + 2 < text.size() && text[pos] == '0' &&
      (text[pos + 1] == 'x' || text[pos + 1] == 'X') && IsDigit(text[pos + 2], 16))
    pos += 2;
  const std::size_t digitsStart = pos;
  // Accumulate with saturation just past the 32-bit range.
  constexpr long long kLimit = 0x80000000LL;
  long long value = 0;
  while (pos < text.size() && IsDigit(text[pos], base)) {
    if (value <= kLimit) value = value * base + DigitValue(text[pos]);
    ++pos;
  }
  if (pos == digitsStart) {
    if (used) *used = 0;
    return 0;
  }
  if (used) *used = pos;
  if (negative) return value >= kLimit ? INT32_MIN : static_cast<std::int32_t>(-value);
  return value > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(value);
}

struct CTextScanner::NUMBERSPAN {
  std::size_t Begin = 0;     // sign or first digit
  std::size_t End = 0;
  bool Negative = false;
  bool Special = false;      // inf, infinity, nan
  bool Exact = true;         // Mantissa x 10^Exp10 is the whole value
  std::uint64_t Mantissa = 0;
  int Exp10 = 0;
};

bool CTextScanner::NumberSpan(bool allowSpecial, NUMBERSPAN& span) {
  const std::string_view text = text_;
  std::size_t pos = pos_;
  while (pos < text.size() && IsScanSpace(text[pos])) ++pos;
  span.Begin = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    span.Negative = text[pos] == '-';
    ++pos;
  }
  if (allowSpecial && pos < text.size() && (Lower(text[pos]) == 'i' || Lower(text[pos]) == 'n')) {
    for (std::string_view word : {std::string_view("infinity"), std::string_view("inf"),
                                  std::string_view("nan")}) {
      if (StartsWithNoCase(text, pos, word)) {
        span.Special = true;
        span.End = pos + word.size();
        return true;
      }
    }
    return false;
  }
  // Up to 17 significant digits go into the mantissa; later ones only move
  // the exponent (and make the value inexact unless they are zeros).
  constexpr std::uint64_t kMantissaLimit = 100000000000000000ULL;  // 10^17
  const char* p = text.data() + pos;
  const char* const end = text.data() + text.size();
  const char* const digitsStart = p;
  std::uint64_t mantissa = 0;
  int exp10 = 0;
  for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    if (mantissa < kMantissaLimit) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    } else {
      ++exp10;
      if (*p != '0') span.Exact = false;
    }
  }
  std::size_t digits = static_cast<std::size_t>(p - digitsStart);
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      if (mantissa < kMantissaLimit) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        --exp10;
      } else if (*p != '0') {
        span.Exact = false;
      }
    }
    digits += static_cast<std::size_t>(p - fractionStart);
  }
  pos = static_cast<std::size_t>(p - text.data());
  span.Mantissa = mantissa;
  span.Exp10 = exp10;
  if (digits == 0) return false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t exp = pos + 1;
    bool negative = false;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) negative = text[exp++] == '-';
    if (exp < text.size() && IsDigit(text[exp], 10)) {
      int value = 0;
      while (exp < text.size() && IsDigit(text[exp], 10)) {
        if (value < 100000) value = value * 10 + (text[exp] - '0');
        ++exp;
      }
      if (value >= 100000) span.Exact = false;
      span.Exp10 += negative ? -value : value;
      pos = exp;
    }
  }
  span.End = pos;
  return true;
}

namespace {

// The powers of ten a T holds exactly (up to 10^22 in a double, 10^10 in a
// float) and the mantissas it holds exactly.
template <class T>
struct EXACTPOWERS;
template <>
struct EXACTPOWERS<double> {
  static constexpr std::uint64_t kMantissaLimit = 1ULL << 53;
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
template <>
struct EXACTPOWERS<float> {
  static constexpr std::uint64_t kMantissaLimit = 1ULL << 24;
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

}  // namespace

template <class T>
bool CTextScanner::Number(T& out, bool allowSpecial) {
  NUMBERSPAN span;
  if (!NumberSpan(allowSpecial, span)) {
    pos_ = text_.size();
    return false;
  }
  pos_ = span.End;
  using Powers = EXACTPOWERS<T>;
  constexpr int kMaxExp10 = static_cast<int>(std::size(Powers::kPow10)) - 1;
  if (!span.Special && span.Exact && span.Mantissa <= Powers::kMantissaLimit && span.Exp10 >= -kMaxExp10 &&
      span.Exp10 <= kMaxExp10) {
    // Both operands exact: one correctly rounded operation.
    const auto m = static_cast<T>(span.Mantissa);
    const T v = span.Exp10 < 0 ? m / Powers::kPow10[-span.Exp10] : m * Powers::kPow10[span.Exp10];
    out = span.Negative ? -v : v;
    return true;
  }
  out = ConvertSpan<T>(text_.substr(span.Begin, span.End - span.Begin));
  return true;
}

bool CTextScanner::Double(double& out, bool allowSpecial) { return Number(out, allowSpecial); }

double ConvertNumberText(std::string_view text) { return ConvertSpan<double>(text); }

bool CTextScanner::Float(float& out, bool allowSpecial) { return Number(out, allowSpecial); }

bool CTextScanner::Int(int& out) {
  std::size_t used = 0;
  const std::int32_t value = ParseLong(text_.substr(pos_), 10, &used);
  if (used == 0) {
    pos_ = text_.size();
    return false;
  }
  out = value;
  pos_ += used;
  return true;
}

bool CTextScanner::UShort(std::uint16_t& out) {
  std::size_t pos = pos_;
  while (pos < text_.size() && IsScanSpace(text_[pos])) ++pos;
  bool negative = false;
  if (pos < text_.size() && (text_[pos] == '+' || text_[pos] == '-')) {
    negative = text_[pos] == '-';
    ++pos;
  }
  const std::size_t digitsStart = pos;
  std::uint64_t value = 0;
  while (pos < text_.size() && IsDigit(text_[pos], 10)) {
    if (value <= 0xFFFFFFFFULL) value = value * 10 + static_cast<unsigned>(text_[pos] - '0');
    ++pos;
  }
  if (pos == digitsStart) {
    pos_ = text_.size();
    return false;
  }
  std::uint32_t v32 = value > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  if (negative) v32 = 0u - v32;
  out = static_cast<std::uint16_t>(v32);
  pos_ = pos;
  return true;
}

bool CTextScanner::Word(std::string_view& out) {
  std::size_t pos = pos_;
  while (pos < text_.size() && IsScanSpace(text_[pos])) ++pos;
  const std::size_t begin = pos;
  while (pos < text_.size() && !IsScanSpace(text_[pos])) ++pos;
  if (pos == begin) {
    pos_ = text_.size();
    return false;
  }
  out = text_.substr(begin, pos - begin);
  pos_ = pos;
  return true;
}

bool CTextScanner::Literal(char c) {
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  pos_ = text_.size();
  return false;
}

bool ParseWholeFloat(std::string_view text, double& out) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  CTextScanner scan(text);
  double v = 0.0;
  if (!scan.Double(v) || !scan.AtEnd()) return false;
  out = v;
  return true;
}

bool ParseWholeLong(std::string_view text, int base, std::int32_t& out) {
  text = TrimBlanks(text);
  if (text.empty() || IsScanSpace(text.front())) return false;
  std::size_t used = 0;
  const std::int32_t v = ParseLong(text, base, &used);
  if (used == 0 || used != text.size()) return false;
  out = v;
  return true;
}

}  // namespace vek::text
