/*
 * Checks the parsers that turn a frame's text replies into channel numbers, formation fields and
 * slot records. Malformed input gives a shorter or empty list, or false, and no exception.
 */
#include <gtest/gtest.h>

#include "framework/frame_layout.h"

namespace {

// At most five numbers are kept, and the first bad entry ends the list. 4294967297 is 2^32 + 1,
// which would wrap to 1 in 32 bits; it is refused, and the valid 1 after it is dropped too.
TEST(FrameLayout, ChannelCatalog) {
  struct Case {
    const char* reply;
    std::vector<LONG> numbers;
  } cases[] = {
      {"1,3\n", {1, 3}},
      {"1,2,3,4,5,6,7\n", {1, 2, 3, 4, 5}},
      {"2,x,4\n", {2}},
      {"4294967297,1\n", {}},
      {"\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseChannelCatalog(c.reply), c.numbers) << c.reply;
}

// The enclosing quotes are required, and fields after the fifth are ignored.
TEST(FrameLayout, FormationFields) {
  struct Case {
    std::string reply;
    std::vector<std::string> fields;
  } cases[] = {
      {"\"SLOT1:60Y MAST,SLOT3:60Y SLAV\"\n", {"SLOT1:60Y MAST", "SLOT3:60Y SLAV"}},
      {"\"A,B,C,D,E,F\"", {"A", "B", "C", "D", "E"}},
      {"\"\"\n", {}},
      {"SLOT1:60Y MAST\n", {}},
      {"\"" + std::string(100, 'S') + ",T\"", {std::string(100, 'S'), "T"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFormationFields(c.reply), c.fields) << c.reply;
}

TEST(FrameLayout, SlotFields) {
  FRAME_SLOT slot;
  ASSERT_TRUE(ParseSlotField("SLOT3:110Y SLAV", slot));
  EXPECT_EQ(slot.Slot, 3);
  EXPECT_EQ(slot.ModelNumber, 110);
  EXPECT_EQ(slot.Suffix, "Y");
  EXPECT_EQ(slot.Role, "SLAV");
  for (const char* bad : {"SLOT1:60Y", "SLOT1:60 MAST", "SLOTx:60Y MAST", "SLOT1:99999999999Y MAST", ""}) {
    FRAME_SLOT untouched;
    // The marker shows that a failed parse leaves the caller's slot number as it was.
    untouched.Slot = 42;
    EXPECT_FALSE(ParseSlotField(bad, untouched)) << bad;
    EXPECT_EQ(untouched.Slot, 42) << bad;
  }
}

}  // namespace
