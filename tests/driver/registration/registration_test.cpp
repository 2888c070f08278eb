#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

#include "support/driver_fixture.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"
#include "registry/registry.h"
#include "testsupport/state.h"

namespace {

using namespace vek::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

// Calls one of the module's exports, as a registration tool does.
HRESULT CallExport(const char* name) {
  const std::string path = (BuildLibDir() / kDriverModule).string();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  using Fn = HRESULT (*)();
  auto fn = reinterpret_cast<Fn>(dlsym(module, name));
  const HRESULT hr = fn ? fn() : E_FAIL;
  dlclose(module);
  return hr;
}

// A string value of a key, or nothing.
std::optional<std::u16string> ReadValue(HKEY root, const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::u16string> value;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      value = text;
    }
  }
  RegCloseKey(key);
  return value;
}

bool KeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void SetIviRoot(const std::u16string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\IVI", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"IviStandardRootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

const std::u16string kClassKey = u"CLSID\\{0737AED8-3B1D-40B6-851D-B250168C2E11}";
const std::u16string kHelpDirKey = u"TypeLib\\{BD6B068E-9EF4-44CE-9E47-9497DD7DA7BC}\\1.0\\HELPDIR";
const std::u16string kLockPolicies = u"Software\\Quelmor\\IVI-COM\\QuelmorVek\\ProcessLockPolicies";

class RegistrationTest : public ComTest {
 protected:
  static ComPtr<IIviConfigStore> LoadStore() {
    ComPtr<IIviConfigStore> store;
    EXPECT_EQ(vek::com::CreateInstance(CLSID_IviConfigStore, &store), S_OK);
    Bstr location;
    store->get_MasterLocation(location.GetAddressOf());
    EXPECT_EQ(store->Deserialize(location), S_OK);
    return store;
  }
  static int ModuleCount(IIviConfigStore* store) {
    ComPtr<IIviSoftwareModules> modules;
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    LONG count = 0;
    modules->get_Count(&count);
    int found = 0;
    for (LONG i = 1; i <= count; ++i) {
      ComPtr<IIviSoftwareModule> module;
      Bstr name;
      if (SUCCEEDED(modules->get_Item(Variant::Long(i), module.ReleaseAndGetAddressOf())) &&
          SUCCEEDED(module->get_Name(name.GetAddressOf())) && name.Utf8() == "QuelmorVek")
        ++found;
    }
    return found;
  }
};

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneCompleteModule) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  auto store = LoadStore();
  EXPECT_EQ(ModuleCount(store.Get()), 1);

  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  ComPtr<IIviSoftwareModule> module;
  ASSERT_EQ(modules->get_Item(Variant::String(u"QuelmorVek"), module.ReleaseAndGetAddressOf()), S_OK);
  Bstr text;
  module->get_ProgID(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "QuelmorVek.QuelmorVek");
  module->get_Prefix(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "QuelmorVek");
  module->get_Description(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "Quelmor VEK6T Electronic Load IVI-COM driver");
  module->get_SupportedInstrumentModels(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK126TL,VEK256TL,VEK-20Q,VEK-40Q");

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
  range->get_Min(&min);
  range->get_Max(&max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 15);

  ComPtr<IIviPublishedAPIs> apis;
  module->get_PublishedAPIs(apis.ReleaseAndGetAddressOf());
  apis->get_Count(&count);
  ASSERT_EQ(count, 1);
  ComPtr<IIviPublishedAPI> api;
  ASSERT_EQ(apis->get_Item(Variant::Long(1), api.ReleaseAndGetAddressOf()), S_OK);
  api->get_Name(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "IviDriver");
  api->get_Type(text.GetAddressOf());
  EXPECT_EQ(text.Utf8(), "IVI-COM");
  api->get_MajorVersion(&min);
  api->get_MinorVersion(&max);
  EXPECT_EQ(min, 1);
  EXPECT_EQ(max, 0);
  ComPtr<IIviPublishedAPIs> storeApis;
  store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
  storeApis->get_Count(&count);
  EXPECT_EQ(count, 1);

  // The class is creatable and its keys are complete.
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kClassKey + u"\\InprocServer32", u"ThreadingModel"), u"Both");
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kClassKey + u"\\ProgID", nullptr), u"QuelmorVek.QuelmorVek.1");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + u"\\Implemented Categories\\{47ED5152-A398-11D4-BA58-000064657374}"));
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"QuelmorVek.QuelmorVek\\CurVer", nullptr), u"QuelmorVek.QuelmorVek.1");
  ComPtr<IQuelmorVek> driver;
  EXPECT_EQ(vek::com::CreateInstance(std::u16string_view(kQuelmorVekProgId), &driver), S_OK);
}

// The C interface publishes an "IviDriver" 1.0 of its own type in the same
// global list; the driver's module must get the IVI-COM one.
TEST_F(RegistrationTest, PublishedApiOfAnotherTypeIsNotTakenForTheDrivers) {
  {
    auto store = LoadStore();
    ComPtr<IIviPublishedAPI> cApi;
    ASSERT_EQ(vek::com::CreateInstance(CLSID_IviPublishedAPI, &cApi), S_OK);
    cApi->put_Name(Bstr(u"IviDriver"));
    cApi->put_MajorVersion(1);
    cApi->put_MinorVersion(0);
    cApi->put_Type(Bstr(u"IVI-C"));
    ComPtr<IIviPublishedAPIs> storeApis;
    store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
    ASSERT_EQ(storeApis->Add(cApi.Get()), S_OK);
    Bstr location;
    store->get_MasterLocation(location.GetAddressOf());
    ASSERT_EQ(store->Serialize(location), S_OK);
  }
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  auto store = LoadStore();
  auto typesOf = [](IIviPublishedAPIs* apis) {
    std::vector<std::string> types;
    LONG count = 0;
    apis->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      ComPtr<IIviPublishedAPI> api;
      Bstr name, type;
      if (FAILED(apis->get_Item(Variant::Long(i), api.ReleaseAndGetAddressOf()))) continue;
      api->get_Name(name.GetAddressOf());
      api->get_Type(type.GetAddressOf());
      types.push_back(name.Utf8() + " " + type.Utf8());
    }
    return types;
  };
  ComPtr<IIviPublishedAPIs> storeApis;
  store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
  EXPECT_EQ(typesOf(storeApis.Get()), (std::vector<std::string>{"IviDriver IVI-C", "IviDriver IVI-COM"}));
  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  ComPtr<IIviSoftwareModule> module;
  ASSERT_EQ(modules->get_Item(Variant::String(u"QuelmorVek"), module.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IIviPublishedAPIs> moduleApis;
  module->get_PublishedAPIs(moduleApis.ReleaseAndGetAddressOf());
  EXPECT_EQ(typesOf(moduleApis.Get()), (std::vector<std::string>{"IviDriver IVI-COM"}));
}

TEST_F(RegistrationTest, HelpFolderFollowsTheIviRoot) {
  struct Case {
    std::optional<std::u16string> root;
    std::optional<std::u16string> helpDir;
  };
  const Case cases[] = {
      {u"/opt/ivi", u"/opt/ivi\\Drivers\\QuelmorVek"},
      {u"/opt/ivi\\", u"/opt/ivi\\Drivers\\QuelmorVek"},
      // Without a root there is no folder to name: no relative path is written.
      {std::nullopt, std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? vek::com::Utf16ToUtf8(*c.root) : "(missing)");
    ScopedStateDir state;
    ASSERT_TRUE(RegisterBuildModule(kConfigStoreModule));
    if (c.root) SetIviRoot(*c.root);
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kHelpDirKey, nullptr), c.helpDir);
    for (const char16_t* name : {u"Trellan.exe", u"Cobbet.exe", u"QuelmorVekPanel.exe"})
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kLockPolicies, name), u"VISALOCK");
  }
}

TEST_F(RegistrationTest, UnregisteringRemovesClassAndModuleButKeepsPolicies) {
  SetIviRoot(u"/opt/ivi");
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(ModuleCount(LoadStore().Get()), 0);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"QuelmorVek.QuelmorVek"));
  EXPECT_FALSE(ReadValue(HKEY_CLASSES_ROOT, kHelpDirKey, nullptr).has_value());
  EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kLockPolicies, u"Trellan.exe"), u"VISALOCK");
  ComPtr<IQuelmorVek> driver;
  EXPECT_NE(vek::com::CreateInstance(CLSID_QuelmorVek, &driver), S_OK);
  // Unregistering again finds nothing to remove and is no error.
  EXPECT_EQ(CallExport("DllUnregisterServer"), S_OK);
}

TEST_F(RegistrationTest, MissingConfigurationStoreIsReportedAsAFailure) {
  ScopedStateDir state;  // nothing registered here: no configuration store
  const HRESULT hr = CallExport("DllRegisterServer");
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // The COM part done before stays.
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kClassKey + u"\\ProgID", nullptr), u"QuelmorVek.QuelmorVek.1");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kLockPolicies));
  EXPECT_TRUE(FAILED(CallExport("DllUnregisterServer")));
}

}  // namespace
