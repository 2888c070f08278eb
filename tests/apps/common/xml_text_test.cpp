#include "appcommon/XmlText.h"

#include <gtest/gtest.h>

namespace {

using vek::app::DropNonXmlCharacters;
using vek::app::IsXmlText;

TEST(AppXmlText, KeepsOnlyCharactersXmlCanCarry) {
  const struct {
    std::u16string in;
    std::u16string out;
    std::size_t dropped;
  } cases[] = {
      {u"", u"", 0},
      {u"plain \u00DF \u20AC", u"plain \u00DF \u20AC", 0},
      {u"tab\tline\r\nend", u"tab\tline\r\nend", 0},
      {std::u16string(u"a\x01" u"b\x1F" u"c\x0B" u"d\x0C", 8), u"abcd", 4},
      {std::u16string(u"nul\0in", 6), u"nulin", 1},
      {u"\x7F\x85\uFFFD", u"\x7F\x85\uFFFD", 0},  // allowed, if unusual
      {u"x\uFFFEy\uFFFFz", u"xyz", 2},
      {u"pair \U0001F600 kept", u"pair \U0001F600 kept", 0},
      {std::u16string{u'a', char16_t(0xD83D)}, u"a", 1},                 // high at the end
      {std::u16string{char16_t(0xDE00), u'b'}, u"b", 1},                 // low alone
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, u"\U0001F600", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    std::u16string text = c.in;
    EXPECT_EQ(IsXmlText(c.in), c.dropped == 0);
    EXPECT_EQ(DropNonXmlCharacters(text), c.dropped);
    EXPECT_EQ(text, c.out);
    EXPECT_TRUE(IsXmlText(text));
  }
}

}  // namespace
