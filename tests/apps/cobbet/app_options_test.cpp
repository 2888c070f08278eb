/*
 * Checks that the options object reads its values from the registry when made and writes them back
 * when destroyed, and that message numbers give the expected texts. Block scopes end an object's
 * life at a chosen point, so that the stored bytes can be examined afterwards.
 */
#include "cobbet/AppOptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "cobbet/CobbetMessages.h"
#include "registry/registry.h"
#include "support/RegistryBytes.h"
#include "testsupport/state.h"

namespace {

using namespace vek::cobbet;

constexpr char16_t kKey[] = u"Software\\Quelmor\\Vek6tStdApps\\Cobbet";

std::vector<BYTE> RawValue(const char16_t* name) { return vek::test::RawValue(kKey, name); }
using vek::test::Utf16Bytes;

TEST(CobbetAppOptions, DefaultsAreWrittenBackAtTheEnd) {
  vek::test::ScopedStateDir state;
  {
    CAppOptions options;
    EXPECT_EQ(options.IoResource_Up, u"GPIB0::1::INSTR");
    EXPECT_EQ(options.IoResource_Dn, u"GPIB0::2::INSTR");
    EXPECT_EQ(options.ShowValidateMsg, 1u);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "the key is made at start-up";
    RegCloseKey(key);
    // The key exists by now but holds no value yet: writing waits for the destructor.
    EXPECT_TRUE(RawValue(u"IoResource_Up").empty());
  }
  EXPECT_EQ(RawValue(u"IoResource_Up"), Utf16Bytes(u"GPIB0::1::INSTR"));
  EXPECT_EQ(RawValue(u"IoResource_Dn"), Utf16Bytes(u"GPIB0::2::INSTR"));
  // A 32-bit number 1, lowest byte first.
  EXPECT_EQ(RawValue(u"ShowValidateMsg"), (std::vector<BYTE>{1, 0, 0, 0}));

  {
    // Changes one option only; the next object must find it in the registry.
    CAppOptions options;
    options.IoResource_Dn = u"ASRL1::INSTR";
  }
  CAppOptions again;
  EXPECT_EQ(again.IoResource_Dn, u"ASRL1::INSTR");
}

TEST(CobbetMessages, OwnAndSharedTexts) {
  EXPECT_EQ(LoadMessage(IDS_WRONG_MODEL),
            u"Wrong model was detected. This program works with QUELMOR VEK-6T/6TA series only.");
  EXPECT_EQ(LoadMessage(vek::app::IDS_FILE_NOT_WRITTEN), u"The file %s could not be writen.");
}

}  // namespace
