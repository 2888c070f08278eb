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

// Bytes a reader cannot take whole, found with the place; everything a
// document may hold passes, the older version's control-character references
// among it (the readers leave those out and say so).
TEST(AppCommonXmlText, UnreadableTextIsFoundWithItsPlace) {
  struct Case {
    std::string text;
    std::size_t offset;  // npos: nothing found
    std::string what;
  };
  constexpr std::size_t kNone = std::string::npos;
  const Case cases[] = {
      {"<a>plain &amp; &lt; &#9;&#xA;&#1;&#x1F; \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 &#x10FFFF;</a>", kNone, ""},
      {"<a>&#;&#x;&#12</a>", kNone, ""},  // not references: left to the parser
      {"<a>x&#0;y</a>", 4, "the character reference &#0; stands for U+0000, which no document can hold"},
      {"<a>&#x0000;</a>", 3, "the character reference &#x0000; stands for U+0000, which no document can hold"},
      {"<a>&#xD800;</a>", 3, "the character reference &#xD800; stands for no character"},
      {"<a>&#1114112;</a>", 3, "the character reference &#1114112; stands for no character"},
      {"<a>&#99999999999999999999;</a>", 3, "the character reference &#99999999999999999999; stands for no character"},
      {"<a>\xC3(</a>", 3, "bytes that are not UTF-8 text (0xC3)"},
      {"<a>\xC0\xAF</a>", 3, "bytes that are not UTF-8 text (0xC0 0xAF)"},                    // overlong
      {"<a>\xED\xA0\x80</a>", 3, "bytes that are not UTF-8 text (0xED 0xA0 0x80)"},           // a surrogate
      {"<a>\xF4\x90\x80\x80</a>", 3, "bytes that are not UTF-8 text (0xF4 0x90 0x80 0x80)"},  // past U+10FFFF
      {"<a>\x80</a>", 3, "bytes that are not UTF-8 text (0x80)"},
      {"<a>\xE2\x82", 3, "bytes that are not UTF-8 text (0xE2 0x82)"},  // cut at the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::size_t offset = kNone;
    std::string what;
    EXPECT_EQ(vek::app::FindUnreadableText(c.text, offset, what), c.offset != kNone);
    if (c.offset == kNone) continue;
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(what, c.what);
  }
}

}  // namespace
