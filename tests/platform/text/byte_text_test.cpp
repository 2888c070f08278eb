/*
 * Checks the conversions between byte strings and UTF-16 text, where each byte stands for the
 * character of the same code, and the ASCII test beside them. Fixed cases pin down the limits and
 * the replacement character. Exhaustive loops then move one unusual character through every place
 * of many lengths, so that block steps and leftover tails are both exercised.
 */
#include "text/byte_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vek::text;

TEST(ByteText, WidensEachByteToTheCharacterOfItsCode) {
  // The NUL is appended as a char because a literal converted from a pointer would end there; the
  // text is 4 + 1 + 3 = 8 bytes.
  const std::string bytes = std::string("A1;\x7f") + '\0' + "\x80\xe9\xff";
  const std::u16string wide = WidenBytes(bytes);
  ASSERT_EQ(wide.size(), bytes.size());
  EXPECT_EQ(wide, (std::u16string{u'A', u'1', u';', 0x7f, 0, 0x80, 0xe9, 0xff}));
}

TEST(ByteText, NarrowingReplacesWhatLiesAboveTheLimit) {
  // The limit itself is kept: with 0xff only 0x100 and 0x20ac are replaced, with 0x7f the last
  // four are.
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

// Every length around the four- and sixteen-at-a-time steps, with the odd character in
// every place: each byte lands where it belongs.
TEST(ByteText, LongerTextsConvertAlikeWhereverTheOddCharacterStands) {
  for (std::size_t length = 0; length <= 37; ++length) {
    // When odd equals length no place matches, which gives the pure ASCII case.
    for (std::size_t odd = 0; odd <= length; ++odd) {
      std::string bytes;
      std::u16string wide;
      for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(i == odd ? 0xE9 : 'a' + i % 26);
        bytes += static_cast<char>(c);
        wide += static_cast<char16_t>(c);
      }
      SCOPED_TRACE(std::to_string(length) + " " + std::to_string(odd));
      std::u16string out(length, u'\0');
      // The result tells whether all bytes were ASCII, but the output must be complete even when
      // it is false, as the next check shows.
      EXPECT_EQ(WidenAsciiTo(out.data(), bytes), odd == length);
      EXPECT_EQ(out, wide);
      EXPECT_EQ(WidenBytes(bytes), wide);
      EXPECT_EQ(NarrowBytes(wide, 0xff, '?'), bytes);
      std::u16string above = wide;
      // The low byte of 0x20ac is 0xac, so plain truncation would not yield the expected '?'.
      if (odd < length) above[odd] = 0x20ac;
      std::string expected = bytes;
      if (odd < length) expected[odd] = '?';
      EXPECT_EQ(NarrowBytes(above, 0xff, '?'), expected);
      // At 47 characters this exceeds the longest input of 37, so a stale tail would show up in
      // the comparison.
      std::string reused = "left over from before, longer than any of these";
      NarrowBytesTo(reused, above, 0xff, '?');
      EXPECT_EQ(reused, expected);
    }
  }
}

// The word-at-a-time check against a byte-by-byte one: every byte value in
// every place of every length around the eight-byte step.
TEST(ByteText, IsAsciiAgreesWithTheByteByByteCheck) {
  for (std::size_t length = 1; length <= 26; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (int value = 0; value <= 0xFF; ++value) {
        // The other bytes are plain 'a', so the one at this place alone decides the answer.
        std::string bytes(length, 'a');
        bytes[at] = static_cast<char>(value);
        bool plain = true;
        for (char c : bytes) plain = plain && static_cast<unsigned char>(c) < 0x80;
        ASSERT_EQ(IsAscii(bytes), plain) << length << " " << at << " " << value;
      }
    }
  }
  // The loops need at least one place to alter, so the empty text is checked here.
  EXPECT_TRUE(IsAscii(""));
}

}  // namespace
