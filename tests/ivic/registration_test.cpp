// Self-registration of the C interface in the IVI configuration store.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "com/activation.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"
#include "support/ivic_fixture.h"
#include "testsupport/state.h"

namespace {
using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;
using ::testing::HasSubstr;

constexpr const char* kLibrary = "libquvek_64.so";

HRESULT CallExport(const char* name) {
  const std::string path = (BuildLibDir() / kLibrary).string();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(module, name));
  const HRESULT hr = fn ? fn() : E_FAIL;
  dlclose(module);
  return hr;
}

ComPtr<IIviConfigStore> LoadStore() {
  ComPtr<IIviConfigStore> store;
  EXPECT_EQ(vek::com::CreateInstance(CLSID_IviConfigStore, &store), S_OK);
  Bstr location;
  store->get_MasterLocation(location.GetAddressOf());
  EXPECT_EQ(store->Deserialize(location), S_OK);
  return store;
}

// Modules of that name, and "IviDriver" 1.0 "IVI-C" entries of a list.
int CountModules(IIviConfigStore* store, const std::string& wanted) {
  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  LONG count = 0;
  modules->get_Count(&count);
  int found = 0;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviSoftwareModule> module;
    Bstr name;
    if (SUCCEEDED(modules->get_Item(Variant::Long(i), module.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(module->get_Name(name.GetAddressOf())) && name.Utf8() == wanted)
      ++found;
  }
  return found;
}

int CountCApis(IIviPublishedAPIs* apis) {
  LONG count = 0;
  apis->get_Count(&count);
  int found = 0;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPublishedAPI> api;
    Bstr name, type;
    LONG major = -1, minor = -1;
    apis->get_Item(Variant::Long(i), api.ReleaseAndGetAddressOf());
    api->get_Name(name.GetAddressOf());
    api->get_Type(type.GetAddressOf());
    api->get_MajorVersion(&major);
    api->get_MinorVersion(&minor);
    if (name.Utf8() == "IviDriver" && type.Utf8() == "IVI-C" && major == 1 && minor == 0) ++found;
  }
  return found;
}

class RegistrationTest : public IvicTest {};

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneCompleteModule) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  auto store = LoadStore();
  EXPECT_EQ(CountModules(store.Get(), "quvek"), 1);
  EXPECT_EQ(CountModules(store.Get(), "QuelmorVek"), 1) << "the driver's own entry stays";

  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  ComPtr<IIviSoftwareModule> module;
  ASSERT_EQ(modules->get_Item(Variant::String(u"quvek"), module.ReleaseAndGetAddressOf()), S_OK);
  Bstr text;
  module->get_Prefix(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "quvek");
  module->get_Description(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "Quelmor VEK-6T Electronic Load");
  module->get_ProgID(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "");
  module->get_ModulePath64(text.GetAddressOf());
  EXPECT_THAT(text.Utf8(), HasSubstr("/libquvek_64.so"));  // the file or its soname link
  module->get_SupportedInstrumentModels(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(),
            "VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK118T,VEK228T,VEK448T,VEK748T,VEK118TK,VEK228TK,VEK448TK,"
            "VEK748TK");

  ComPtr<IIviPhysicalNames> names;
  module->get_PhysicalNames(names.ReleaseAndGetAddressOf());
  LONG count = 0;
  names->get_Count(&count);
  ASSERT_EQ(count, 1);
  ComPtr<IIviPhysicalName> channel;
  ASSERT_EQ(names->get_Item(Variant::String(u"CH"), channel.ReleaseAndGetAddressOf()), S_OK);
  channel->get_RCName(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "Channel");
  ComPtr<IIviPhysicalRanges> ranges;
  channel->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf());
  ranges->get_Count(&count);
  ASSERT_EQ(count, 1);
  ComPtr<IIviPhysicalRange> range;
  ASSERT_EQ(ranges->get_Item(Variant::Long(1), range.ReleaseAndGetAddressOf()), S_OK);
  LONG min = -1, max = -1;
  range->get_Name(text.GetAddressOf());
  range->get_Min(&min);
  range->get_Max(&max);
  EXPECT_EQ(text.Utf8(), "Range");
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 15);

  ComPtr<IIviPublishedAPIs> moduleApis;
  module->get_PublishedAPIs(moduleApis.ReleaseAndGetAddressOf());
  moduleApis->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CountCApis(moduleApis.Get()), 1);
  ComPtr<IIviPublishedAPIs> storeApis;
  store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
  EXPECT_EQ(CountCApis(storeApis.Get()), 1);
}

TEST_F(RegistrationTest, UnregisteringRemovesTheModuleAndKeepsThePublishedApi) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  auto store = LoadStore();
  EXPECT_EQ(CountModules(store.Get(), "quvek"), 0);
  ComPtr<IIviPublishedAPIs> storeApis;
  store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
  EXPECT_EQ(CountCApis(storeApis.Get()), 1);
  // Not registered: nothing to remove, and that is no failure.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST_F(RegistrationTest, MissingConfigurationStoreIsReported) {
  ScopedStateDir bare;  // nothing registered here, not even the store
  testing::internal::CaptureStderr();
  const HRESULT registered = CallExport("DllRegisterServer");
  const HRESULT unregistered = CallExport("DllUnregisterServer");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FAILED(registered));
  EXPECT_TRUE(FAILED(unregistered));
  EXPECT_THAT(printed, ::testing::HasSubstr("IviConfigServer.DLL is not properly installed or an older version."));
}

}  // namespace
