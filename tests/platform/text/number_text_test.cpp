#include "text/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <locale.h>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vek::text;

std::string FixedOfFloat(float v, int decimals) {
  char buffer[kFixedTextCapacity];
  return std::string(buffer, FormatFixedTo(buffer, v, decimals));
}

std::string FixedOfDouble(double v, int decimals) {
  char buffer[kFixedTextCapacity];
  return std::string(buffer, FormatFixedTo(buffer, v, decimals));
}

// Floats of every magnitude the files hold, with the exact ties among them.
std::vector<float> SampleFloats() {
  std::vector<float> values = {0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -2.5f, 0.125f, 0.0625f, 0.00005f,
                               1e-7f, 123456.789f, 9.9999995e8f, 3.4e38f, -1e-38f,
                               std::numeric_limits<float>::denorm_min()};
  std::mt19937 random(12345);
  for (int i = 0; i < 200000; ++i) {
    std::uint32_t bits = random();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v) && std::fabs(v) < 1e12f && std::fabs(v) > 1e-9f) values.push_back(v);
    // short decimals such as the pages produce
    values.push_back(static_cast<float>(static_cast<int>(random() % 2000001) - 1000000) / 8192.0f);
    values.push_back(static_cast<float>(random() % 100000) * 0.0001f);
  }
  return values;
}

TEST(AppCommonNumberText, FixedFormOfFloatsIsPrintfs) {
  for (float v : SampleFloats())
    for (int decimals = 0; decimals <= 7; ++decimals)
      ASSERT_EQ(FixedOfFloat(v, decimals), FixedOfDouble(v, decimals)) << v << " with " << decimals;
  EXPECT_EQ(FixedOfFloat(2.5f, 0), "2");
  EXPECT_EQ(FixedOfFloat(-0.00001f, 4), "-0.0000");
  EXPECT_EQ(FixedOfFloat(0.1f, 4), "0.1000");
  EXPECT_EQ(FixedOfFloat(std::numeric_limits<float>::infinity(), 4), "inf");
  EXPECT_EQ(FixedOfDouble(1e300, 2).size(), 304u);
}

// The short way for doubles gives what the exact conversion gives: random
// bit patterns of every magnitude, short decimals, the ties and the edges
// where the short way hands over (2^53, values that round past 16 digits).
TEST(AppCommonNumberText, FixedFormOfDoublesIsTheExactOne) {
  std::vector<double> values = {0.0, -0.0, 0.5, 2.5, -2.5, 0.00005, 0.000049999999999999996, 1.00005,
                                0.15, 9007199254740991.0, 9007199254740992.0, 9999999999.99995,
                                4503599627370495.5, std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(), -1e-300, 1e15, 123456789.1234565};
  std::mt19937_64 random(54321);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v) && std::fabs(v) < 1e18) values.push_back(v);
    values.push_back(static_cast<double>(static_cast<long long>(random() % 200000001) - 100000000) / 65536.0);
    values.push_back(static_cast<double>(random() % 10000000) * 0.0001);
  }
  for (double v : values)
    for (int decimals = 0; decimals <= 7; ++decimals) {
      char exact[kFixedTextCapacity];
      const auto [end, ec] = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::fixed, decimals);
      ASSERT_EQ(ec, std::errc());
      ASSERT_EQ(FixedOfDouble(v, decimals), std::string(exact, end)) << v << " with " << decimals;
    }
}

// Correctly rounded "%0.*f": to_chars with a precision is exact.
std::string ExactFixed(double v, int decimals) {
  char exact[kFixedTextCapacity];
  const auto [end, ec] = std::to_chars(exact, exact + sizeof exact, v, std::chars_format::fixed, decimals);
  EXPECT_EQ(ec, std::errc());
  return std::string(exact, end);
}

// printf itself, in the "C" locale, for the cases named below.
std::string PrintfFixed(double v, int decimals) {
  const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t old = uselocale(c);
  char text[kFixedTextCapacity];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v);
  uselocale(old);
  freelocale(c);
  return std::string(text, static_cast<std::size_t>(n));
}

// Values whose scaled integer m x 10^d / 2^-e lies around a multiple of 2^64
// or around the largest integer the short way writes (10^16), and the last
// values below 2^53, where the short way stops: each with the doubles and
// floats next to it on both sides, for every decimal count the suite writes.
std::vector<double> HandOverValues() {
  std::vector<double> centres;
  const double two64 = 18446744073709551616.0;
  for (int decimals = 0; decimals <= 6; ++decimals) {
    const double scale = std::pow(10.0, decimals);
    centres.push_back(1e16 / scale);
    for (double k = 1; k * two64 / scale < 9007199254740992.0; ++k) {
      centres.push_back(k * two64 / scale);              // first value past the multiple
      centres.push_back((k * two64 + 1e16) / scale);     // and where the short way's range ends
    }
  }
  centres.push_back(9007199254740992.0);
  std::vector<double> values;
  for (double centre : centres) {
    double up = centre, down = centre;
    float upf = static_cast<float>(centre), downf = upf;
    for (int step = 0; step < 40; ++step) {
      values.push_back(up);
      values.push_back(down);
      values.push_back(upf);
      values.push_back(downf);
      up = std::nextafter(up, HUGE_VAL);
      down = std::nextafter(down, 0.0);
      upf = std::nextafter(upf, HUGE_VALF);
      downf = std::nextafter(downf, 0.0f);
    }
  }
  return values;
}

TEST(AppCommonNumberText, FixedFormIsCorrectlyRoundedWhereTheShortWayHandsOver) {
  const struct {
    double value;
    int decimals;
    const char* text;
  } named[] = {
      {18446744073710.0, 6, "18446744073710.000000"},
      {184467440737096.0, 5, "184467440737096.00000"},
      {1844674407370956.0, 4, "1844674407370956.0000"},
      {-184467440737096.0, 5, "-184467440737096.00000"},
      {9007199254740991.0, 6, "9007199254740991.000000"},
  };
  for (const auto& c : named) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text);
    EXPECT_EQ(PrintfFixed(c.value, c.decimals), c.text) << "the table itself";
  }

  for (double v : HandOverValues())
    for (int decimals = 0; decimals <= 8; ++decimals) {
      ASSERT_EQ(FixedOfDouble(v, decimals), ExactFixed(v, decimals)) << v << " with " << decimals;
      ASSERT_EQ(FixedOfDouble(-v, decimals), ExactFixed(-v, decimals)) << -v << " with " << decimals;
      const auto f = static_cast<float>(v);
      ASSERT_EQ(FixedOfFloat(f, decimals), ExactFixed(f, decimals)) << f << "f with " << decimals;
    }

  // The whole band between 2^64 / 10^6 and 2^53, uniformly in magnitude.
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> exponent(std::log2(1.8e13), 53.0);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::exp2(exponent(random));
    for (int decimals = 4; decimals <= 6; ++decimals)
      ASSERT_EQ(FixedOfDouble(v, decimals), ExactFixed(v, decimals)) << v << " with " << decimals;
  }
}

// Up to four decimals the scaled value is taken in 64 bits while the shift
// that divides it lies in [1, 63] and counts as under half a unit past that:
// every binary exponent around both ends, with the smallest, the largest
// and odd significands, halves of a unit and their neighbours, both signs.
TEST(AppCommonNumberText, FixedFormWithFewDecimalsIsExactAroundThe64BitShifts) {
  std::mt19937_64 random(4096);
  std::vector<std::uint64_t> significands = {1ULL << 52, (1ULL << 52) + 1, (1ULL << 53) - 1, (1ULL << 52) | 0x5555555555555ULL};
  for (int i = 0; i < 20; ++i) significands.push_back((1ULL << 52) | (random() & ((1ULL << 52) - 1)));
  for (int decimals = 0; decimals <= 5; ++decimals) {
    for (int shift = -3; shift <= 70; ++shift) {
      // v = m x 2^e with -(e + decimals) == shift.
      const int e = -shift - decimals;
      for (std::uint64_t m : significands) {
        const double v = std::ldexp(static_cast<double>(m), e);
        for (double x : {v, std::nextafter(v, 0.0), std::nextafter(v, HUGE_VAL), -v}) {
          ASSERT_EQ(FixedOfDouble(x, decimals), ExactFixed(x, decimals)) << x << " with " << decimals;
        }
      }
      // Halves of the last decimal at this magnitude, and the doubles beside them.
      const double unit = std::pow(10.0, -decimals);
      const double base = std::ldexp(1.0, e + 52);
      const double half = (std::floor(base / unit) + 0.5) * unit;
      for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, HUGE_VAL), -half}) {
        ASSERT_EQ(FixedOfDouble(x, decimals), ExactFixed(x, decimals)) << x << " with " << decimals;
      }
    }
  }
  // Subnormals and the smallest normals.
  for (double x : {std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                   std::numeric_limits<double>::min(), 1e-310, -1e-310}) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      ASSERT_EQ(FixedOfDouble(x, decimals), ExactFixed(x, decimals)) << x << " with " << decimals;
    }
  }
}

// The plain way: "%0.*f" from the given count up until a correctly rounded
// read gives the float back.
std::string KeptOfFloatPlain(float v, int decimals) {
  if (std::isnan(v)) return "NAN";
  for (int d = decimals;; ++d) {
    char buffer[kFixedTextCapacity];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::fixed, d).ptr;
    float back = 0.0f;
    std::from_chars(buffer, end, back);
    if (d >= kMaxFixedDecimals || back == v) return std::string(buffer, end);
  }
}

std::string KeptOfFloat(float v, int decimals) {
  char buffer[kFixedTextCapacity];
  return std::string(buffer, FormatFloatKeptTo(buffer, v, decimals));
}

// The float `steps` floats above v (below for a negative count).
float NextUp(float v, int steps) {
  const float toward = steps < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  for (int i = 0; i < std::abs(steps); ++i) v = std::nextafter(v, toward);
  return v;
}

// The fewest decimals from the given count on that keep the float, as the
// plain way finds them: random floats of every magnitude, every float around
// the places where the short way hands over (powers of two, where the
// rounding interval is lopsided; 2^23, from where floats are integers; 2^-37,
// below which the exact check stops; six to seven decimals).
TEST(AppCommonNumberText, KeptFormIsTheShortestThatReadsBack) {
  std::vector<float> values = SampleFloats();
  for (float edge : {std::ldexp(1.0f, 23), std::ldexp(1.0f, -37), std::ldexp(1.0f, -36), 1e-6f, 1e-7f,
                     1e-4f, 2.5e-5f, 0.1f, 1.0f, 512.0f, 1024.0f, 8192.0f, 9999.0f})
    for (float v = NextUp(edge, -2000); v < NextUp(edge, 2000); v = NextUp(v, 1)) values.push_back(v);
  std::vector<float> powers;
  for (int exponent = -40; exponent <= 30; ++exponent)
    for (float v = NextUp(std::ldexp(1.0f, exponent), -50); v < NextUp(std::ldexp(1.0f, exponent), 50); v = NextUp(v, 1))
      powers.push_back(v);
  for (float v : powers)
    for (int decimals = 0; decimals <= 8; ++decimals)
      ASSERT_EQ(KeptOfFloat(v, decimals), KeptOfFloatPlain(v, decimals)) << v << " from " << decimals;
  ASSERT_GT(values.size(), 500000u);
  for (float v : values)
    for (int decimals : {3, 4})
      ASSERT_EQ(KeptOfFloat(v, decimals), KeptOfFloatPlain(v, decimals)) << v << " from " << decimals;
  const struct {
    float Value;
    int Decimals;
    const char* Text;
  } kCases[] = {
      {0.1f, 4, "0.1000"},        {0.00004f, 4, "0.00004"}, {2.5e-5f, 4, "0.000025"},
      {1.3333334f, 4, "1.3333334"}, {0.0f, 4, "0.0000"},    {-0.0f, 4, "-0.0000"},
      {std::numeric_limits<float>::quiet_NaN(), 4, "NAN"},  {9999.0f, 4, "9999.0000"},
      {59.999f, 3, "59.999"},
  };
  for (const auto& c : kCases) EXPECT_EQ(KeptOfFloat(c.Value, c.Decimals), c.Text) << c.Value;
}

TEST(AppCommonNumberText, ScannedFloatsAreCorrectlyRounded) {
  char text[64];
  for (float v : SampleFloats()) {
    for (int decimals : {3, 4, 6, 9}) {
      char* end = FormatFixedTo(text, static_cast<double>(v), decimals);
      float expected = 0.0f;
      const char* start = text[0] == '-' ? text + 1 : text;
      std::from_chars(start, end, expected);
      if (text[0] == '-') expected = -expected;
      CTextScanner scan(std::string_view(text, static_cast<std::size_t>(end - text)));
      float got = 1.0f;
      ASSERT_TRUE(scan.Float(got));
      ASSERT_EQ(got, expected) << std::string(text, end);
      ASSERT_TRUE(scan.AtEnd());
    }
  }
}

TEST(AppCommonNumberText, ScanForms) {
  const struct {
    const char* text;
    bool ok;
    double value;
    std::size_t end;
  } cases[] = {
      {"  1.5e3x", true, 1500.0, 7}, {"1e", true, 1.0, 1},      {"-.5", true, -0.5, 3},
      {"5.", true, 5.0, 2},          {"+", false, 0.0, 0},       {".", false, 0.0, 0},
      {"0x1F", true, 0.0, 1},        {"1e400", true, HUGE_VAL, 5}, {"1e-400", true, 0.0, 6},
      {"12345678901234567890123", true, 1.2345678901234568e22, 23},
  };
  for (const auto& c : cases) {
    CTextScanner scan(c.text);
    double v = 0;
    EXPECT_EQ(scan.Double(v), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(scan.Position(), c.end) << c.text;
  }
  CTextScanner special("-inf nan");
  double v = 0;
  ASSERT_TRUE(special.Double(v, true));
  EXPECT_EQ(v, -HUGE_VAL);
  ASSERT_TRUE(special.Double(v, true));
  EXPECT_TRUE(std::isnan(v));
  CTextScanner strict("inf");
  EXPECT_FALSE(strict.Double(v));

  std::uint16_t word = 0;
  CTextScanner wraps("-1 70000");
  ASSERT_TRUE(wraps.UShort(word));
  EXPECT_EQ(word, 65535);
  ASSERT_TRUE(wraps.UShort(word));
  EXPECT_EQ(word, static_cast<std::uint16_t>(70000));
}

TEST(AppCommonNumberText, LongAndWholeNumberParses) {
  std::size_t used = 9;
  EXPECT_EQ(ParseLong("  -0x1f", 16, &used), -31);
  EXPECT_EQ(used, 7u);
  EXPECT_EQ(ParseLong("0xg", 16, &used), 0);
  EXPECT_EQ(used, 1u) << "0x without a digit reads the 0";
  EXPECT_EQ(ParseLong("-2147483648", 10), INT32_MIN);
  EXPECT_EQ(ParseLong("2147483648", 10), INT32_MAX);
  EXPECT_EQ(ParseLong("x", 10, &used), 0);
  EXPECT_EQ(used, 0u);

  double d = 0;
  std::int32_t l = 0;
  EXPECT_TRUE(ParseWholeFloat(" 1.5\t", d));
  EXPECT_FALSE(ParseWholeFloat("1.5 x", d));
  EXPECT_FALSE(ParseWholeFloat(" ", d));
  EXPECT_TRUE(ParseWholeLong("ff", 16, l));
  EXPECT_EQ(l, 255);
  EXPECT_FALSE(ParseWholeLong("ff", 10, l));
  EXPECT_FALSE(ParseWholeLong("1\n", 10, l));
}

}  // namespace
