#include "text/reply_scanner.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using vek::text::CReplyScanner;

// The plain way every reading is held to: strtod in the "C" locale.
struct PLAINREAD {
  double Value;
  std::size_t Used;
};

PLAINREAD Strtod(const std::string& text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, c);
  return {value, static_cast<std::size_t>(end - text.c_str())};
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool HasNonZeroDigit(const std::string& text) {
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

// "%lf" gives strtod's value, bit for bit, over strtod's extent; "a number
// as an instrument writes one" gives the same value, or nothing where strtod
// leaves the double range.
void ExpectAsStrtod(const std::string& text) {
  const PLAINREAD plain = Strtod(text);
  CReplyScanner lf(text);
  double value = 12345;
  ASSERT_TRUE(lf.Double(value)) << text;
  EXPECT_TRUE(SameBits(value, plain.Value)) << text << "\nread " << value << " instead of " << plain.Value;
  EXPECT_EQ(text.size() - lf.Rest().size(), plain.Used) << text;

  CReplyScanner decimal(text);
  double number = 12345;
  if (decimal.Decimal(number)) {
    EXPECT_TRUE(SameBits(number, plain.Value)) << text << "\nread " << number << " instead of " << plain.Value;
  } else {
    EXPECT_TRUE(std::isinf(plain.Value) || (plain.Value == 0 && HasNonZeroDigit(text)))
        << text << " refused, though it reads as " << plain.Value;
  }
}

// The exact decimal text of m * 2^e: the digits of m * 2^e, or of m * 5^-e
// with the exponent e, so that no digit is lost.
std::string ExactDecimal(std::uint64_t m, int e) {
  std::vector<int> digits;  // least significant first
  for (; m != 0; m /= 10) digits.push_back(static_cast<int>(m % 10));
  const int factor = e >= 0 ? 2 : 5;
  for (int i = 0; i < std::abs(e); ++i) {
    int carry = 0;
    for (int& d : digits) {
      const int x = d * factor + carry;
      d = x % 10;
      carry = x / 10;
    }
    for (; carry != 0; carry /= 10) digits.push_back(carry % 10);
  }
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += static_cast<char>('0' + *it);
  return e >= 0 ? text : text + "e" + std::to_string(e);
}

// The same value written with many leading and trailing zeros: "0.000ddd000e<n>".
std::string Padded(const std::string& digits, long exponent, std::size_t leading, std::size_t trailing) {
  return "0." + std::string(leading, '0') + digits + std::string(trailing, '0') + "e" +
         std::to_string(exponent + static_cast<long>(leading + digits.size()));
}

// Exactly a value half-way between two doubles, and just below and above it
// (the last digit one less with nines behind, or a one far behind it).
std::vector<std::string> AroundTie(std::uint64_t m, int e) {
  const std::string exact = ExactDecimal(m, e);
  const std::size_t mark = exact.find('e');
  const std::string digits = exact.substr(0, mark);
  const long exponent = mark == std::string::npos ? 0 : std::stol(exact.substr(mark + 1));
  std::string below = digits;
  below.back() = static_cast<char>(below.back() - 1);  // the last digit of a tie is never 0
  below += std::string(30, '9');
  const std::string above = digits + std::string(30, '0') + "1";
  return {digits + "e" + std::to_string(exponent),     below + "e" + std::to_string(exponent - 30),
          above + "e" + std::to_string(exponent - 31), Padded(digits, exponent, 500, 500),
          Padded(below, exponent - 30, 1, 0),          Padded(above, exponent - 31, 0, 1000)};
}

TEST(ReplyScannerNumbers, OutOfRangeReadsAsStrtodWhateverTheDigitsLookLike) {
  const std::string cases[] = {
      "0." + std::string(400, '0') + "1",   // tiny, with no exponent at all
      "1" + std::string(400, '0') + "e-5",  // huge, with a negative exponent
      "-0." + std::string(400, '0') + "1",
      "-1" + std::string(400, '0'),
      "0." + std::string(300, '0') + "1e-30",  // tiny only with the exponent
      "1" + std::string(300, '0') + "e9",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "1e99999999999999999999999999",
      "1e-99999999999999999999999999",
      "0e99999999999999999999999999",
      "0.000e-999999",
      "1e+000000000000000000000000308",
      "1e-000000000000000000000000324",
      "  +2e-324x",
      "1e309,5",
  };
  for (const std::string& text : cases) ExpectAsStrtod(text);
}

// The hand-over points: where the double range ends at both sides (the reader
// hands over from its fast conversion to strtod there), and ties that only
// the last of hundreds of digits decides.
TEST(ReplyScannerNumbers, HandOverPointsAreCorrectlyRounded) {
  const struct {
    std::uint64_t M;
    int E;
  } ties[] = {
      {(1ULL << 54) - 1, 970},    // between the largest double and 2^1024
      {1, -1075},                 // half the smallest denormal
      {3, -1075},                 // between the two smallest denormals
      {(1ULL << 53) - 1, -1075},  // between the largest denormal and the smallest normal
      {(1ULL << 53) + 1, -53},    // between 1 and the next double
  };
  for (const auto& tie : ties)
    for (const std::string& text : AroundTie(tie.M, tie.E)) {
      ExpectAsStrtod(text);
      ExpectAsStrtod("-" + text);
    }
}

// Random digit strings of any length with the exponent mostly near the ends
// of the range, so both ways of reading are crossed many times.
TEST(ReplyScannerNumbers, LongMantissasReadAsStrtod) {
  std::mt19937 random(38);
  for (int i = 0; i < 20000; ++i) {
    const std::size_t length = 1 + random() % (i % 10 == 0 ? 1200 : 40);
    std::string digits;
    for (std::size_t d = 0; d < length; ++d) digits += static_cast<char>('0' + random() % 10);
    if (random() % 4 == 0) digits.insert(0, std::string(random() % 400, '0'));
    if (random() % 4 == 0) digits += std::string(random() % 400, '0');
    const std::size_t point = random() % (digits.size() + 1);
    std::string text =
        digits.substr(0, point) + (point < digits.size() || random() % 2 ? "." : "") + digits.substr(point);
    if (text == ".") text = "0.";
    // The number's size is about 10^(point + exponent).
    const long edges[] = {309, -324, 308, -323, 0};
    const long target = edges[random() % 5] + static_cast<long>(random() % 7) - 3;
    const long exponent = target - static_cast<long>(point);
    if (exponent != 0 || random() % 2) text += (random() % 2 ? "e" : "E") + std::to_string(exponent);
    if (random() % 3 == 0) text.insert(0, 1, random() % 2 ? '-' : '+');
    ExpectAsStrtod(text);
    if (HasFailure()) return;
  }
}

}  // namespace
