/*
 * Checks that the options survive the way through the registry, in which form they are stored
 * there, and which limits apply to each mode. Every fixture test gets its own registry state, so
 * none sees values saved by another. RawValue reads the stored bytes directly, which keeps the
 * checks on the storage form independent of Load.
 */
#include "trellan/AppOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "appcommon/Registry.h"
#include "support/RegistryBytes.h"
#include "testsupport/state.h"
#include "trellan/TrellanMessages.h"

namespace {

using namespace vek::trellan;

// Must name the same key that CAppOptions uses; UnreadableNumbersReadZero builds the same path
// from separate parts.
constexpr char16_t kKey[] = u"Software\\Quelmor\\Vek6tStdApps\\Trellan";

std::vector<BYTE> RawValue(const char16_t* name) { return vek::test::RawValue(kKey, name); }
using vek::test::Utf16Bytes;

class TrellanAppOptions : public ::testing::Test {
 protected:
  vek::test::ScopedStateDir m_State;  // a registry of our own
};

TEST_F(TrellanAppOptions, FirstStartGivesTheDefaults) {
  CAppOptions options;
  options.Load();
  HKEY key = nullptr;
  // The key itself must exist after Load, although it holds no values yet.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  // Goes in as the size of the buffer in characters.
  DWORD name = 64;
  char16_t buffer[64];
  EXPECT_EQ(RegEnumValueW(key, 0, buffer, &name, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS)
      << "loading writes no values";
  RegCloseKey(key);

  EXPECT_EQ(options.IoResource, u"GPIB0::1::INSTR");
  const INSTRLIMITS& l = options.InstrLimits;
  EXPECT_EQ(l.ModelType, 0u);
  EXPECT_DOUBLE_EQ(l.MinCurr, 0.0);
  EXPECT_DOUBLE_EQ(l.MaxCurr, 200.0);
  EXPECT_DOUBLE_EQ(l.MaxPow, 1000.0);
  EXPECT_DOUBLE_EQ(l.MinCond, 0.000133);
  EXPECT_DOUBLE_EQ(l.MaxCond, 0.002424);
  EXPECT_DOUBLE_EQ(l.MaxVolt, 150.0);
  EXPECT_DOUBLE_EQ(l.MinTimeSlice, 0.0001);
  EXPECT_DOUBLE_EQ(l.MaxTimeSlice, 0.1);
  EXPECT_EQ(options.ColourAxis, 0u);
  EXPECT_EQ(options.ColourBack, 0xFFFFFFu);
  EXPECT_EQ(options.Model, u"");
  EXPECT_EQ(options.ShowValidateMsg, 1u);
}

TEST_F(TrellanAppOptions, SaveWritesTheRegistryForms) {
  CAppOptions options;
  options.Load();
  options.Vendor = u"QUELMOR";
  options.InstrLimits.ModelType = 34;
  options.InstrLimits.MaxVolt = 80.125;
  options.Save();
  // Floating-point limits are stored as text with six decimals, so anything finer than 0.000001 is
  // lost on saving.
  EXPECT_EQ(RawValue(u"MaxCurr"), Utf16Bytes(u"200.000000"));
  EXPECT_EQ(RawValue(u"MinCond"), Utf16Bytes(u"0.000133"));
  // 15 characters of two bytes each, with no terminating null among them.
  EXPECT_EQ(RawValue(u"IoResource").size(), 30u);
  // Whole numbers are stored as four bytes, lowest byte first.
  EXPECT_EQ(RawValue(u"ModelType"), (std::vector<BYTE>{34, 0, 0, 0}));
  EXPECT_EQ(RawValue(u"DrawStyle-ColourBack"), (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0}));

  // A second object, so that the values can only come from the registry.
  CAppOptions again;
  again.Load();
  EXPECT_EQ(again.Vendor, u"QUELMOR");
  EXPECT_EQ(again.IoResource, u"GPIB0::1::INSTR");
  EXPECT_EQ(again.InstrLimits.ModelType, 34u);
  // 80.125 is exact in binary and fits into six decimals, so it returns unchanged.
  EXPECT_DOUBLE_EQ(again.InstrLimits.MaxVolt, 80.125);
}

TEST_F(TrellanAppOptions, UnreadableNumbersReadZero) {
  vek::app::CRegistry registry;
  registry.Open(u"Vek6tStdApps\\Trellan", 0, HKEY_CURRENT_USER, u"Software\\Quelmor", 0);
  // Written before Load, so the value exists but holds no number.
  registry.WriteString(u"MinVolt", u"abc");
  CAppOptions options;
  options.Load();
  EXPECT_DOUBLE_EQ(options.InstrLimits.MinVolt, 0.0);
}

TEST_F(TrellanAppOptions, ValueLimitsPerMode) {
  CAppOptions options;
  INSTRLIMITS& l = options.InstrLimits;
  // Every limit gets a different number, so a mode that picks the wrong pair is noticed.
  l.MinCurr = 1, l.MaxCurr = 2, l.MinCond = 3, l.MaxCond = 4, l.MinVolt = 5, l.MaxVolt = 6;
  l.MinPow = 7, l.MaxPow = 8;
  const struct {
    const char16_t* mode;
    float min, max;
  } cases[] = {{u"NCC", 1, 2}, {u"ncc", 1, 2}, {u"FCC", 1, 2}, {u"NCR", 3, 4},
               {u"fcr", 3, 4}, {u"NCV", 5, 6}, {u"NCP", 7, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(options.GetMinValue(c.mode), c.min);
    EXPECT_EQ(options.GetMaxValue(c.mode), c.max);
  }
  // A mode that is not known gives NaN, not 0, which could pass for a real limit.
  EXPECT_TRUE(std::isnan(options.GetMaxValue(u"FCV")));
  EXPECT_TRUE(std::isnan(options.GetMinValue(u"")));
  EXPECT_FLOAT_EQ(options.GetMaxVolt(), 6.0f);
}

// One LoadMessage serves both the program's own ids and the shared ones from vek::app.
// Placeholders such as %s come back unfilled.
TEST(TrellanMessages, OwnAndSharedTexts) {
  EXPECT_EQ(LoadMessage(IDS_MODEL_NOT_DEFINED),
            u"Instrument model is not defined !!! \nWish to redirect you to [Instrument Preferences]?");
  EXPECT_EQ(LoadMessage(vek::app::IDS_FILE_NOT_READ), u"The file %s could not be read.");
}

}  // namespace
