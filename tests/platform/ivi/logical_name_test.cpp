// What the driver and the registrations do with the store: a logical name
// leads to its session's settings and instrument address; modules are
// registered and removed by name; the locations and class names are stable.
#include <gmock/gmock.h>

#include "config_fixture.h"
#include "sys/state.h"

namespace vek::ivi::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Plays the parts of a driver registration and of a driver process against one master store file.
// RegisterDriverModule loads that file, replaces the module's entry and saves it back;
// SaveToMaster writes a store that a test has filled; LoadDefault then reads the result into a new
// store object, so the tests see what reached the file and not what was left in memory. The file
// and the process default location carry state from one store object to the next. A test must
// therefore save before it calls LoadDefault, which would otherwise return earlier content or an
// empty store.
class StoreUse : public ConfigStoreTest {
 protected:
  // Loads the store a driver process sees by default.
  ComPtr<IIviConfigStore> LoadDefault() {
    // The location is asked from the store instead of being built here: it is the master file
    // until put_ProcessDefaultLocation names another. The checks are EXPECT because ASSERT works
    // only in functions that return void.
    auto store = NewStore();
    Bstr location;
    EXPECT_EQ(store->get_ProcessDefaultLocation(location.GetAddressOf()), S_OK);
    EXPECT_EQ(store->Deserialize(location), S_OK);
    return store;
  }
  void SaveToMaster(IIviConfigStore* store) {
    Bstr master;
    ASSERT_EQ(store->get_MasterLocation(master.GetAddressOf()), S_OK);
    // The error text is fetched only when Serialize fails, since gtest evaluates the streamed part
    // on failure alone.
    ASSERT_EQ(store->Serialize(master), S_OK) << FailureOf(E_FAIL).description;
  }

  // What a driver registration does: start from a fresh module entry.
  void RegisterDriverModule() {
    auto store = NewStore();
    Bstr master;
    store->get_MasterLocation(master.GetAddressOf());
    // Loading first keeps the sessions, assets and other modules already in the file, because the
    // Serialize at the end writes the whole store. On a fresh state directory the file is missing,
    // which loads as an empty store.
    ASSERT_EQ(store->Deserialize(master), S_OK);
    ComPtr<IIviSoftwareModules> modules;
    ComPtr<IIviPublishedAPIs> apis;
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    store->get_PublishedAPIs(apis.ReleaseAndGetAddressOf());
    modules->Remove(Variant::String(u"QuelmorVek"));  // absent the first time
    // Drops the error description of a Remove that found nothing, so that it cannot be taken for
    // the text of a later failure.
    vek::com::TakeErrorInfo();
    // The entry is built from an empty object, so a second registration cannot pile up a second CH
    // or Range on the old one.
    auto module = Create<IIviSoftwareModule>(CLSID_IviSoftwareModule);
    module->put_Name(B(u"QuelmorVek"));
    module->put_Prefix(B(u"QuelmorVek"));
    module->put_ProgID(B(u"QuelmorVek.QuelmorVek"));
    ASSERT_EQ(modules->Add(module.Get()), S_OK);
    auto physical = Create<IIviPhysicalName>(CLSID_IviPhysicalName);
    physical->put_Name(B(u"CH"));
    physical->put_RCName(B(u"Channel"));
    auto range = Create<IIviPhysicalRange>(CLSID_IviPhysicalRange);
    range->put_Name(B(u"Range"));
    range->put_Min(0);
    range->put_Max(15);
    // The module is already in the store's collection at this point. Names and ranges added from
    // here on still reach the file because the collections refer to the same objects; the test
    // that registers twice relies on this when it finds one physical name after loading.
    ComPtr<IIviPhysicalRanges> ranges;
    physical->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf());
    ranges->Add(range.Get());
    ComPtr<IIviPhysicalNames> physical_names;
    module->get_PhysicalNames(physical_names.ReleaseAndGetAddressOf());
    physical_names->Add(physical.Get());
    ComPtr<IIviPublishedAPI> api;
    // Published APIs are shared by the whole store and outlive the removal of a module. The first
    // registration adds IviDriver, the second finds it and reuses it, so the store's list stays at
    // one entry.
    if (FAILED(apis->get_Item(Variant::String(u"IviDriver"), api.ReleaseAndGetAddressOf()))) {
      vek::com::TakeErrorInfo();
      api = Create<IIviPublishedAPI>(CLSID_IviPublishedAPI);
      api->put_Name(B(u"IviDriver"));
      api->put_MajorVersion(1);
      api->put_Type(B(u"IVI-COM"));
      ASSERT_EQ(apis->Add(api.Get()), S_OK);
    }
    ComPtr<IIviPublishedAPIs> module_apis;
    module->get_PublishedAPIs(module_apis.ReleaseAndGetAddressOf());
    // Adds the store's own API object to the module, not a second one with the same name.
    ASSERT_EQ(module_apis->Add(api.Get()), S_OK);
    ASSERT_EQ(store->Serialize(master), S_OK);
  }
};

TEST_F(StoreUse, LogicalNameLeadsToItsSessionsSettingsAndResource) {
  {
    // The inner scope releases the filled store before the load, so the rest of the test works
    // from the file alone.
    auto store = NewStore();
    FillWithEveryKind(store.Get());
    SaveToMaster(store.Get());
  }
  auto store = LoadDefault();
  ComPtr<IIviLogicalNames> logical_names;
  store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf());
  ComPtr<IIviLogicalName> logical;
  ASSERT_EQ(logical_names->get_Item(Variant::String(u"MyLoad"), logical.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IIviSession> session;
  ASSERT_EQ(logical->get_Session(session.ReleaseAndGetAddressOf()), S_OK);
  // A logical name hands out the general session interface; the options, the asset and the virtual
  // names are read through the driver session interface of the same object.
  auto driver = QueryAs<IIviDriverSession>(session.Get());
  ASSERT_TRUE(driver) << "the session must answer as a driver session";

  // Each getter writes its own slot, in the order in which the expectation lists them. Three false
  // and three true values show up a mix-up between the two halves. VARIANT_TRUE is -1, so the
  // comparison must use the constant and not 1.
  VARIANT_BOOL flags[6] = {};
  driver->get_RangeCheck(&flags[0]);
  driver->get_QueryInstrStatus(&flags[1]);
  driver->get_Cache(&flags[2]);
  driver->get_Simulate(&flags[3]);
  driver->get_RecordCoercions(&flags[4]);
  driver->get_InterchangeCheck(&flags[5]);
  EXPECT_THAT(flags, ElementsAre(VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE));
  Bstr setup;
  driver->get_DriverSetup(setup.GetAddressOf());
  EXPECT_EQ(setup.Utf8(), "Boost(2), Extra=<x>");

  ComPtr<IIviHardwareAsset> asset;
  ASSERT_EQ(driver->get_HardwareAsset(asset.ReleaseAndGetAddressOf()), S_OK);
  Bstr resource;
  asset->get_IOResourceDescriptor(resource.GetAddressOf());
  EXPECT_EQ(resource.Utf8(), "TCPIP0::127.0.0.1::5025::SOCKET");

  // The virtual names with their ranges, as the driver walks them.
  ComPtr<IIviVirtualNames> virtual_names;
  driver->get_VirtualNames(virtual_names.ReleaseAndGetAddressOf());
  ComPtr<IIviVirtualName> load;
  ASSERT_EQ(virtual_names->get_Item(Variant::String(u"Load"), load.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IIviVirtualRanges> ranges;
  load->get_VirtualRanges(ranges.ReleaseAndGetAddressOf());
  ComPtr<IIviVirtualRange> range;
  ASSERT_EQ(ranges->get_Item(Variant::Long(1), range.ReleaseAndGetAddressOf()), S_OK);
  // start begins at -1 because the expected value is 0, which an output left unwritten would
  // otherwise match. With minimum 1 and starting physical index 0, virtual index 1 stands for
  // physical 0 and 16 for physical 15.
  LONG min = 0, max = 0, start = -1;
  range->get_Min(&min);
  range->get_Max(&max);
  range->get_StartingPhysicalIndex(&start);
  EXPECT_EQ(std::make_tuple(min, max, start), std::make_tuple(1, 16, 0));
}

TEST_F(StoreUse, PlainResourceNameIsNoLogicalName) {
  auto store = NewStore();
  FillWithEveryKind(store.Get());
  ComPtr<IIviLogicalNames> logical_names;
  store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf());
  ComPtr<IIviLogicalName> logical;
  // The text is the resource descriptor of an asset that the filled store does contain. The lookup
  // must still fail, because logical names are matched by name only; the distinct code lets a
  // caller tell an address from a logical name.
  Failure failure = FailureOf(
      logical_names->get_Item(Variant::String(u"TCPIP0::127.0.0.1::5025::SOCKET"), logical.ReleaseAndGetAddressOf()));
  EXPECT_EQ(failure.hr, E_IVICONFIG_NOT_FOUND);
  EXPECT_THAT(failure.description, HasSubstr("logical name"));
}

TEST_F(StoreUse, RegisteringTwiceLeavesOneModuleWithItsChannelNames) {
  RegisterDriverModule();
  RegisterDriverModule();
  // Counts are taken from a fresh load, so they describe what the second registration saved.
  auto store = LoadDefault();
  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  LONG count = 0;
  modules->get_Count(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IIviSoftwareModule> module;
  ASSERT_EQ(modules->get_Item(Variant::String(u"QuelmorVek"), module.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IIviPhysicalNames> physical_names;
  module->get_PhysicalNames(physical_names.ReleaseAndGetAddressOf());
  physical_names->get_Count(&count);
  EXPECT_EQ(count, 1);
  ComPtr<IIviPublishedAPIs> module_apis, apis;
  module->get_PublishedAPIs(module_apis.ReleaseAndGetAddressOf());
  module_apis->get_Count(&count);
  EXPECT_EQ(count, 1);
  // This is the store-wide list, as opposed to the module's own list above.
  store->get_PublishedAPIs(apis.ReleaseAndGetAddressOf());
  apis->get_Count(&count);
  EXPECT_EQ(count, 1);
}

TEST_F(StoreUse, SessionKeepsItsModuleNameWhileTheModuleIsUnregistered) {
  RegisterDriverModule();
  {
    auto store = LoadDefault();
    ComPtr<IIviSoftwareModules> modules;
    ComPtr<IIviDriverSessions> sessions;
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    store->get_DriverSessions(sessions.ReleaseAndGetAddressOf());
    ComPtr<IIviSoftwareModule> module;
    modules->get_Item(Variant::String(u"QuelmorVek"), module.ReleaseAndGetAddressOf());
    auto session = Create<IIviDriverSession>(CLSID_IviDriverSession);
    session->put_Name(B(u"S"));
    // The link is made to the module object while it is still in the store; the Remove below then
    // takes away the target and leaves the session with the name.
    session->putref_SoftwareModule(module.Get());
    ASSERT_EQ(sessions->Add(session.Get()), S_OK);
    // Unregistration removes the module; saving must keep the session's link.
    ASSERT_EQ(modules->Remove(Variant::String(u"QuelmorVek")), S_OK);
    SaveToMaster(store.Get());
  }
  {
    auto store = LoadDefault();
    // After loading, no module of that name exists, so the session keeps only the text. Asking for
    // the object fails and the message names the missing module.
    EXPECT_THAT(Dump(store.Get()), HasSubstr("module \"QuelmorVek\" (not joined)"));
    ComPtr<IIviSessions> sessions;
    store->get_Sessions(sessions.ReleaseAndGetAddressOf());
    ComPtr<IIviSession> session;
    ASSERT_EQ(sessions->get_Item(Variant::String(u"S"), session.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IIviSoftwareModule> module;
    Failure failure = FailureOf(session->get_SoftwareModule(module.ReleaseAndGetAddressOf()));
    EXPECT_EQ(failure.hr, E_IVICONFIG_NOT_FOUND);
    EXPECT_THAT(failure.description, HasSubstr("\"QuelmorVek\""));
    // Saves once more while the link is open, so the name has to survive a round trip in which it
    // was never joined.
    SaveToMaster(store.Get());
  }
  // Registration loads the store with the waiting session, adds the module and saves; the next
  // load joins the two again by name, without the session being touched.
  RegisterDriverModule();
  EXPECT_THAT(Dump(LoadDefault().Get()), HasSubstr("module \"QuelmorVek\" (joined)"));
}

TEST_F(StoreUse, LocationsAreTheMasterStoreUnlessTheProcessChoosesAnother) {
  auto store = NewStore();
  const std::string master = vek::sys::ConfigStorePath().string();
  EXPECT_EQ(Location(store.Get(), &IIviConfigStore::get_MasterLocation), master);
  EXPECT_EQ(Location(store.Get(), &IIviConfigStore::get_ProcessDefaultLocation), master);
  // Only the location is compared, so this file need not exist.
  const std::string other = (vek::sys::StateDir() / "elsewhere.xml").string();
  ASSERT_EQ(store->put_ProcessDefaultLocation(Bstr::FromUtf8(other)), S_OK);
  // The choice holds for every store object of the process.
  EXPECT_EQ(Location(NewStore().Get(), &IIviConfigStore::get_ProcessDefaultLocation), other);
  // An empty string withdraws the choice. Because the choice belongs to the process and not to
  // this object, it would otherwise outlast the store that set it.
  ASSERT_EQ(store->put_ProcessDefaultLocation(B(u"")), S_OK);
  EXPECT_EQ(Location(NewStore().Get(), &IIviConfigStore::get_ProcessDefaultLocation), master);
}

TEST_F(StoreUse, ClassesAreCreatableByTheirProgIds) {
  CLSID clsid{};
  // The name with the version suffix and the one without must lead to the same class.
  ASSERT_EQ(CLSIDFromProgID(u"IviConfigServer.IviConfigStore", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_IviConfigStore);
  ASSERT_EQ(CLSIDFromProgID(u"IviConfigServer.IviConfigStore.1", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_IviConfigStore);
  for (const char16_t* progid : {u"IviConfigServer.IviSoftwareModule", u"IviConfigServer.IviPhysicalName",
                                 u"IviConfigServer.IviPhysicalRange", u"IviConfigServer.IviPublishedAPI",
                                 u"IviConfigServer.IviHardwareAsset", u"IviConfigServer.IviDriverSession",
                                 u"IviConfigServer.IviSession", u"IviConfigServer.IviLogicalName",
                                 u"IviConfigServer.IviVirtualName", u"IviConfigServer.IviVirtualRange"}) {
    // IUnknown is enough here: the point is that each ProgID resolves and its class can be
    // created, not what the object offers.
    ComPtr<IUnknown> object;
    EXPECT_EQ(vek::com::CreateInstance(progid, &object, CLSCTX_ALL), S_OK) << Utf8(Bstr(progid));
  }
}

}  // namespace
}  // namespace vek::ivi::test
