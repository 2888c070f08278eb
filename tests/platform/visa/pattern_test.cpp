/*
 * Checks the matcher for VISA resource expressions from three sides: which names an expression
 * matches, which expressions are refused, and whether heavily repeated ones still give the right
 * answer. The matching tests compile each table row and compare the result of Matches with the
 * expected flag. The refusal test needs only Compile, whose result must then test false.
 */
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
  // The expression has to cover the whole name: "ASRL[0-9]::INSTR" fails on "ASRL12::INSTR"
  // because the set takes one digit and "2" is left over.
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
      {"(a|)*b", "aaab", true},  // a group that can match nothing, repeated
      {"(a|)*b", "aaac", false},
      {"a**b", "aaab", true},
      {"(a*)+b", "b", true},
      {"(ab|a)+c", "aababc", true},
      {"(ab|a)+c", "aabbc", false},
      {"x|*", "anything", true},
      {"[a-c]+::?", "CAB::1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expr) + " on " + c.name);
    auto p = VisaPattern::Compile(c.expr);
    // Stops the test before an empty result is dereferenced; the rows after it are then not run.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Matches(c.name), c.matches);
  }
}

TEST(VisaPattern, RefusesMalformedExpressions) {
  // A leading '+' has nothing to repeat and is refused, whereas a leading '*' is accepted as any
  // run.
  for (const char* expr : {"", "[abc", "(GPIB", "GPIB)", "+x", "a\\", "[]", "[z-a]"}) {
    SCOPED_TRACE(expr);
    EXPECT_FALSE(VisaPattern::Compile(expr));
  }
  // One character over the limit, in an expression that is otherwise plain literals, so only its
  // length can cause the refusal.
  EXPECT_FALSE(VisaPattern::Compile(std::string(VisaPattern::kMaxLength + 1, 'a')));
}

std::string Repeat(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Expressions and names that once cost exponential or cubic time (minutes
// each); they must still give the right answer, and now promptly.
TEST(VisaPattern, HardExpressionsGiveTheRightAnswer) {
  // Without a "b" in the name, every way of splitting the 200 letters among the nested repeats has
  // to fail.
  const std::string a200(200, 'a');
  const struct {
    std::string expr;
    std::string name;
    bool matches;
  } cases[] = {
      {"((a*)*)*b", a200, false},
      {"?*?*", std::string(1024, 'x'), true},
      {Repeat("?*", 512), std::string(256, 'x'), true},
      {Repeat("(a|?)*", 170), std::string(1024, 'a'), true},
      {Repeat("(a|?)*", 170) + "b", std::string(1024, 'a'), false},
      {Repeat("?", 1024), std::string(1024, 'q'), true},
      {Repeat("?", 1024), std::string(1023, 'q'), false},
  };
  // The longest expressions here have 1024 characters, so kMaxLength must be at least that for
  // them to compile. 512 copies of "?*" still match 256 characters, since each copy may match
  // nothing, but 1024 copies of "?" fail on 1023.
  for (const auto& c : cases) {
    // Only the first 40 characters are shown, to keep failure messages readable.
    SCOPED_TRACE(c.expr.substr(0, 40) + " on " + std::to_string(c.name.size()) + " characters");
    auto p = VisaPattern::Compile(c.expr);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Matches(c.name), c.matches);
  }
}

}  // namespace
}  // namespace vek::visa
