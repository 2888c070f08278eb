#include "text/byte_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vek::text;

TEST(ByteText, WidensEachByteToTheCharacterOfItsCode) {
  const std::string bytes = std::string("A1;\x7f") + '\0' + "\x80\xe9\xff";
  const std::u16string wide = WidenBytes(bytes);
  ASSERT_EQ(wide.size(), bytes.size());
  EXPECT_EQ(wide, (std::u16string{u'A', u'1', u';', 0x7f, 0, 0x80, 0xe9, 0xff}));
}

TEST(ByteText, NarrowingReplacesWhatLiesAboveTheLimit) {
  const std::u16string text{u'A', 0x7f, 0x80, 0xff, 0x100, 0x20ac};
  const struct {
    char16_t highest;
    char replacement;
    std::string expected;
  } cases[] = {
      {0xff, '?', std::string("A\x7f\x80\xff??")},   // instrument messages: one byte per character
      {0x7f, '\x7f', std::string("A\x7f\x7f\x7f\x7f\x7f")},  // number texts: ASCII only
  };
  for (const auto& c : cases) EXPECT_EQ(NarrowBytes(text, c.highest, c.replacement), c.expected);
  EXPECT_EQ(NarrowBytes(u"", 0xff, '?'), "");
  EXPECT_EQ(NarrowBytes(WidenBytes("\x01\xfe"), 0xff, '?'), "\x01\xfe");
}

}  // namespace
