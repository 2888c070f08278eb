#include <gtest/gtest.h>

#include <string>

#include "pattern.h"

namespace vek::visa {
namespace {

struct MatchCase {
  const char* expr;
  const char* name;
  bool matches;
};

TEST(VisaPattern, FollowsVisaExpressionRules) {
  const MatchCase cases[] = {
      {"?*::INSTR", "GPIB0::1::INSTR", true},
      {"?*::INSTR", "ASRL/dev/ttyUSB0::INSTR", true},
      {"?*::INSTR", "TCPIP0::127.0.0.1::5025::SOCKET", false},
      {"??*::INSTR", "::INSTR", false},  // '?' needs one character
      {"?*INSTR", "gpib0::1::instr", true},  // letter case is ignored
      {"?*", "anything", true},
      {"GPIB?*", "GPIB0::1::INSTR", true},
      {"GPIB?*", "ASRL1::INSTR", false},
      {"ASRL[0-9]::INSTR", "ASRL4::INSTR", true},
      {"ASRL[0-9]::INSTR", "ASRL12::INSTR", false},
      {"ASRL[0-9]+::INSTR", "ASRL12::INSTR", true},
      {"ASRL[^0-9]*::INSTR", "ASRL/dev/ttyACM0::INSTR", false},
      {"GPIB0::1*::INSTR", "GPIB0::111::INSTR", true},  // '*' repeats what precedes it
      {"GPIB0::1*::INSTR", "GPIB0::12::INSTR", false},
      {"(GPIB|USB)?*", "USB0::0x1::0x2::S::INSTR", true},
      {"(GPIB|USB)?*", "TCPIP0::h::1::SOCKET", false},
      {"\\?*", "???", true},  // an escaped '?' is itself, repeated by '*'
      {"\\?*", "?x", false},
      {"*SOCKET", "TCPIP0::h::1::SOCKET", true},  // a leading '*' is any run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expr) + " on " + c.name);
    auto p = VisaPattern::Compile(c.expr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Matches(c.name), c.matches);
  }
}

TEST(VisaPattern, RefusesMalformedExpressions) {
  for (const char* expr : {"", "[abc", "(GPIB", "GPIB)", "+x", "a\\", "[]", "[z-a]"}) {
    SCOPED_TRACE(expr);
    EXPECT_FALSE(VisaPattern::Compile(expr));
  }
  EXPECT_FALSE(VisaPattern::Compile(std::string(VisaPattern::kMaxLength + 1, 'a')));
}

TEST(VisaPattern, NestedRepetitionStaysFast) {
  // Exponential for a naive backtracking matcher.
  auto p = VisaPattern::Compile("((a*)*)*b");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Matches(std::string(200, 'a')));
}

}  // namespace
}  // namespace vek::visa
