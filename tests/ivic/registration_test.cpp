// Self-registration of the C interface in the IVI configuration store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module_readback.h"
#include "support/ivic_fixture.h"
#include "testsupport/state.h"

namespace {
using namespace vek::test;
using namespace vek::ivi::test;
using ::testing::HasSubstr;

// Calls the library's exported registration functions and reads the configuration store back to
// see what they changed. Each test loads the store after its calls, so it sees what they saved and
// not an earlier copy. Both the module entries and the store's own list of published APIs are
// checked, because unregistering treats them differently.
constexpr const char* kLibrary = "libquvek_64.so";
// Compared as a whole record, so an entry with another version or type does not count as this one.
const PublishedApiRecord kCApi{"IviDriver", "IVI-C", 1, 0};

HRESULT CallExport(const char* name) { return CallModuleExport(kLibrary, name); }

// The "IviDriver" 1.0 "IVI-C" entries of a list.
long CountCApis(const std::vector<PublishedApiRecord>& apis) { return std::ranges::count(apis, kCApi); }

class RegistrationTest : public IvicTest {};

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneCompleteModule) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // The repeat must replace or keep the first entry, not add a second one.
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  auto store = LoadMasterStore();
  EXPECT_EQ(CountModules(store.Get(), "quvek"), 1);
  EXPECT_EQ(CountModules(store.Get(), "QuelmorVek"), 1) << "the driver's own entry stays";

  // The record is optional; the assertion after it stops the test before an empty one is
  // dereferenced.
  const auto module = ReadModule(store.Get(), u"quvek");
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ(module->prefix, "quvek");
  EXPECT_EQ(module->description, "Quelmor VEK-6T Electronic Load");
  EXPECT_EQ(module->progId, "");
  EXPECT_THAT(module->modulePath64, HasSubstr("/libquvek_64.so"));  // the file or its soname link
  EXPECT_EQ(module->supportedInstrumentModels,
            "VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK118T,VEK228T,VEK448T,VEK748T,VEK118TK,VEK228TK,VEK448TK,"
            "VEK748TK");

  // Asserted, not just expected, because element 0 is read next.
  ASSERT_EQ(module->physicalNames.size(), 1u);
  const PhysicalNameRecord& channel = module->physicalNames[0];
  EXPECT_EQ(channel.name, "CH");
  EXPECT_EQ(channel.repCapName, "Channel");
  EXPECT_EQ(channel.ranges, (std::vector<PhysicalRangeRecord>{{"Range", 0, 15}}));

  EXPECT_EQ(module->publishedApis, std::vector<PublishedApiRecord>{kCApi});
  // Counts in the store-wide list, where a second registration could have left a duplicate that
  // the module's own list would not show.
  EXPECT_EQ(CountCApis(StorePublishedApis(store.Get())), 1);
}

TEST_F(RegistrationTest, UnregisteringRemovesTheModuleAndKeepsThePublishedApi) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  auto store = LoadMasterStore();
  EXPECT_EQ(CountModules(store.Get(), "quvek"), 0);
  // The published API stands in the store's own list, apart from the module, and stays there once
  // the module has gone.
  EXPECT_EQ(CountCApis(StorePublishedApis(store.Get())), 1);
  // Not registered: nothing to remove, and that is no failure.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST_F(RegistrationTest, MissingConfigurationStoreIsReported) {
  ScopedStateDir bare;  // nothing registered here, not even the store
  // Capture covers both calls, since the message is looked for on standard error as well as the
  // failure in the returned HRESULT.
  testing::internal::CaptureStderr();
  const HRESULT registered = CallExport("DllRegisterServer");
  const HRESULT unregistered = CallExport("DllUnregisterServer");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FAILED(registered));
  EXPECT_TRUE(FAILED(unregistered));
  // Finding the text once is enough, so this does not show which of the two calls printed it.
  EXPECT_THAT(printed, ::testing::HasSubstr("IviConfigServer.DLL is not properly installed or an older version."));
}

}  // namespace
