/*
 * Runs the driver module's own registration exports and checks what they leave in the registry and
 * in the IVI configuration store. A test calls DllRegisterServer or DllUnregisterServer through
 * CallExport, then reads registry values back with ReadValue and KeyExists and loads the master
 * store for the module and its published APIs. SetIviRoot has to run before registering, because
 * the help folder is derived from the root present at that moment. The cases cover repeated
 * registration, a foreign entry in the shared API list, differing roots, removal, and a state
 * without a configuration store.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/driver_fixture.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"
#include "registry/registry.h"
#include "module_readback.h"
#include "testsupport/state.h"

namespace {

using namespace vek::test;
using namespace vek::ivi::test;
using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

HRESULT CallExport(const char* name) { return CallModuleExport(kDriverModule, name); }

// A string value of a key, or nothing.
std::optional<std::u16string> ReadValue(HKEY root, const std::u16string& path, const char16_t* name) {
  // Passing nullptr as the name reads the key's default value. A missing key, a missing value and
  // a failed read all give nullopt, whereas a value that is present but empty gives an empty
  // string.
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::u16string> value;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // The registry counts in bytes and includes the stored terminator: "VISALOCK" takes 18 bytes,
    // so 9 units are read and the loop below trims the final NUL, leaving 8.
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) == ERROR_SUCCESS) {
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      value = text;
    }
  }
  RegCloseKey(key);
  return value;
}

// Any failure to open counts as absent, not just a key that isn't there.
bool KeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Returns void because ASSERT_EQ leaves the function with a plain return; a failure here ends this
// helper but not the test that called it.
void SetIviRoot(const std::u16string& folder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\IVI", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator, so "/opt/ivi" is written as (8 + 1) * 2 = 18
  // bytes.
  RegSetValueExW(key, u"IviStandardRootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                 static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// This path and the next are relative to HKEY_CLASSES_ROOT, the lock policies to
// HKEY_LOCAL_MACHINE.
const std::u16string kClassKey = u"CLSID\\{0737AED8-3B1D-40B6-851D-B250168C2E11}";
const std::u16string kHelpDirKey = u"TypeLib\\{BD6B068E-9EF4-44CE-9E47-9497DD7DA7BC}\\1.0\\HELPDIR";
const std::u16string kLockPolicies = u"Software\\Quelmor\\IVI-COM\\QuelmorVek\\ProcessLockPolicies";

class RegistrationTest : public ComTest {};

TEST_F(RegistrationTest, RegisteringTwiceLeavesOneCompleteModule) {
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // Loaded only after both registrations, so the checks see their combined result.
  auto store = LoadMasterStore();
  EXPECT_EQ(CountModules(store.Get(), "QuelmorVek"), 1);

  const auto module = ReadModule(store.Get(), u"QuelmorVek");
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ(module->progId, "QuelmorVek.QuelmorVek");
  EXPECT_EQ(module->prefix, "QuelmorVek");
  EXPECT_EQ(module->description, "Quelmor VEK6T Electronic Load IVI-COM driver");
  EXPECT_EQ(module->supportedInstrumentModels,
            "VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK126TL,VEK256TL,VEK-20Q,VEK-40Q");

  ASSERT_EQ(module->physicalNames.size(), 1u);
  const PhysicalNameRecord& channel = module->physicalNames[0];
  EXPECT_EQ(channel.name, "CH");
  EXPECT_EQ(channel.repCapName, "Channel");
  ASSERT_EQ(channel.ranges.size(), 1u);
  EXPECT_EQ(channel.ranges[0].min, 0);
  EXPECT_EQ(channel.ranges[0].max, 15);

  EXPECT_EQ(module->publishedApis, (std::vector<PublishedApiRecord>{{"IviDriver", "IVI-COM", 1, 0}}));
  // The store-wide list is checked apart from the module's own references: a second registration
  // must reuse the entry, not add another.
  EXPECT_EQ(StorePublishedApis(store.Get()).size(), 1u);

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
    // The inner scope releases this store object before registration works on the master store.
    auto store = LoadMasterStore();
    ComPtr<IIviPublishedAPI> cApi;
    ASSERT_EQ(vek::com::CreateInstance(CLSID_IviPublishedAPI, &cApi), S_OK);
    cApi->put_Name(Bstr(u"IviDriver"));
    // Name and version equal the driver's own entry, so only the type can tell the two apart.
    cApi->put_MajorVersion(1);
    cApi->put_MinorVersion(0);
    cApi->put_Type(Bstr(u"IVI-C"));
    ComPtr<IIviPublishedAPIs> storeApis;
    store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf());
    ASSERT_EQ(storeApis->Add(cApi.Get()), S_OK);
    Bstr location;
    store->get_MasterLocation(location.GetAddressOf());
    // Until it is serialized, the added entry exists only in this in-memory collection, and
    // registration would not meet it.
    ASSERT_EQ(store->Serialize(location), S_OK);
  }
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  // The second run has to recognise the IVI-COM entry added by the first; otherwise the list would
  // grow to three.
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  auto store = LoadMasterStore();
  auto typesOf = [](const std::vector<PublishedApiRecord>& apis) {
    std::vector<std::string> types;
    for (const PublishedApiRecord& api : apis) types.push_back(api.name + " " + api.type);
    return types;
  };
  // The comparison is order-sensitive: the IVI-C entry was stored first and must survive in front.
  EXPECT_EQ(typesOf(StorePublishedApis(store.Get())), (std::vector<std::string>{"IviDriver IVI-C", "IviDriver IVI-COM"}));
  const auto module = ReadModule(store.Get(), u"QuelmorVek");
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ(typesOf(module->publishedApis), (std::vector<std::string>{"IviDriver IVI-COM"}));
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
    // Each case gets a fresh state, so a root set by an earlier case can't supply the help folder
    // of a later one.
    ScopedStateDir state;
    // The fresh state has no configuration store class, and without it DllRegisterServer fails, as
    // the last test shows.
    ASSERT_TRUE(RegisterBuildModule(kConfigStoreModule));
    if (c.root) SetIviRoot(*c.root);
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    // Both sides are optionals, so an expected nullopt matches only an absent value, never an
    // empty one.
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, kHelpDirKey, nullptr), c.helpDir);
    // The policies are expected in every case, whether or not a root was found.
    for (const char16_t* name : {u"Trellan.exe", u"Cobbet.exe", u"QuelmorVekPanel.exe"})
      EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kLockPolicies, name), u"VISALOCK");
  }
}

TEST_F(RegistrationTest, UnregisteringRemovesClassAndModuleButKeepsPolicies) {
  // Without a root no help folder is written, and the check for its removal below would pass
  // without testing anything.
  SetIviRoot(u"/opt/ivi");
  ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
  ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
  EXPECT_EQ(CountModules(LoadMasterStore().Get(), "QuelmorVek"), 0);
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
  // The lock policies are absent although the class keys exist, so a failed registration leaves
  // just the COM part behind.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kLockPolicies));
  // A missing store makes unregistering fail too, unlike a missing module in an existing store,
  // which counts as success.
  EXPECT_TRUE(FAILED(CallExport("DllUnregisterServer")));
}

}  // namespace
