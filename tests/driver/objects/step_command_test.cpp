// A step's command written in place against the same text put together the
// plain way, with printf's "%0.4lf" for the values: every form of step, and
// values densest where the formatting changes hands (halves of the last
// decimal, the exact 64-bit range, the largest doubles), numbers at the
// ends of their range.
#include <gtest/gtest.h>

#include <locale.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "objects/program_commands.h"

namespace {

using quvek::sequence::StepCommandBuffer;
using quvek::sequence::StepCommandText;
using quvek::sequence::STEP_FIELDS;

// printf under the "C" locale, whatever the process's is (the tests run
// under one with a decimal comma).
std::string Printf(double v) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t before = uselocale(c);
  std::vector<char> text(512);
  const int n = std::snprintf(text.data(), text.size(), "%0.4lf", v);
  uselocale(before);
  return std::string(text.data(), static_cast<std::size_t>(n));
}

std::string Bit(bool b) { return b ? "1" : "0"; }

std::string Plain(ProgramDialect dialect, const STEP_FIELDS& s) {
  const std::string n = std::to_string(s.Number);
  const bool scpi = dialect != ProgramDialect::kLegacy;
  if (scpi && !s.Fast)
    return "PROG:NSP:INS " + n + "," + Printf(s.Value) + "," + Printf(s.Time) + "," + Bit(s.Enabled) + "," +
           Bit(s.Ramp) + "," + Bit(s.Trigger) + "," + Bit(s.Pause);
  if (scpi) {
    std::string c = "PROG:FSP:EDIT " + n + "," + Printf(s.Value) + "," + Bit(s.Trigger);
    if (dialect == ProgramDialect::kFrame) c += "," + Printf(s.Time > 0 ? s.Time : s.ProgramTime);
    return c;
  }
  if (s.Fast) return "STEP " + n + "," + Printf(s.Value) + "," + Bit(s.Trigger);
  return "STEP " + n + "," + Bit(s.Ramp) + "," + Printf(s.Value) + "," + Printf(s.Time) + "," + Bit(s.Trigger) +
         "," + Bit(s.Enabled) + "," + Bit(s.Short) + "," + Bit(s.Pause);
}

std::vector<double> Values() {
  std::vector<double> v = {0.0, -0.0, 1.0, 0.5010, 12.345, DBL_MIN, 4.9e-324, 1e-5, 5e-5, 4.9999e-5,
                           DBL_MAX, -DBL_MAX, 1e308, 9007199254740992.0, 9007199254740993.0, 1e16, 1e300};
  // Halves of the fourth decimal and their neighbours, up and down.
  for (int k = 0; k < 2000; ++k) {
    const double half = (k + 0.5) / 1e4;
    for (double x : {half, std::nextafter(half, 0.0), std::nextafter(half, 1.0)}) {
      v.push_back(x);
      v.push_back(-x);
      v.push_back(x + 1e6);
    }
  }
  // Around the largest values the scaled integer still holds (1e12 x 1e4
  // reaches 1e16) and around 2^53.
  for (double edge : {1e12, 999999999999.99995, 9007199254740992.0 / 1e4, 9007199254740992.0})
    for (double x = edge, y = edge, i = 0; i < 50; ++i, x = std::nextafter(x, 0.0), y = std::nextafter(y, 2 * edge)) {
      v.push_back(x);
      v.push_back(-y);
    }
  return v;
}

TEST(StepCommand, WrittenInPlaceAsThePlainWayWritesIt) {
  const std::vector<double> values = Values();
  for (ProgramDialect dialect : {ProgramDialect::kScpi, ProgramDialect::kFrame, ProgramDialect::kLegacy}) {
    for (bool fast : {false, true}) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        STEP_FIELDS s;
        s.Number = static_cast<LONG>(i % 3 == 0 ? INT_MIN : i % 3 == 1 ? INT_MAX : i);
        s.Fast = fast;
        s.Value = values[i];
        s.Time = values[values.size() - 1 - i];
        s.ProgramTime = values[(i * 7) % values.size()];
        s.Ramp = i % 2;
        s.Enabled = i % 3;
        s.Short = i % 5;
        s.Trigger = i % 7;
        s.Pause = i % 11;
        StepCommandBuffer buffer;
        ASSERT_EQ(std::string(StepCommandText(buffer, dialect, s)), Plain(dialect, s))
            << static_cast<int>(dialect) << " " << fast << " " << values[i];
      }
    }
  }
}

}  // namespace
