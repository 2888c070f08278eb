/*
 * Prepares COM for the configuration store tests, fills a store with sample objects and prints a
 * store as text. SetUp registers the store's library before it starts COM, and NewStore relies on
 * both. FillWithEveryKind builds objects through their setters and adds them to the collections
 * gathered by StoreLists. Dump walks the same collections through the getters and marks whether
 * each reference leads to an object held by the store itself. Failed calls can leave error
 * information behind, which FailureOf and Joined take so that it cannot be mistaken for that of a
 * later call.
 */
#include "config_fixture.h"

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "testsupport/state.h"

namespace vek::ivi::test {

// Returns void because the ASSERT macros leave a function with a plain return.
void RegisterStoreModule() {
  std::string path = (vek::test::BuildLibDir() / "vek_iviconfigstore.so").string();
  // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a message
  // from dlerror. RTLD_LOCAL keeps its exports out of the global scope, where entry points of the
  // same name in other modules could clash.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto entry = reinterpret_cast<PfnDllRegisterServer>(dlsym(module, "DllRegisterServer"));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry(), S_OK);
  // The entry pointer leads into the library and must not be used after this.
  dlclose(module);
}

void ConfigStoreTest::SetUp() {
  RegisterStoreModule();
  // Insists on S_OK: S_FALSE would mean that COM was already initialized on this thread, as after
  // an initialization that was never undone.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
}

void ConfigStoreTest::TearDown() { CoUninitialize(); }

ComPtr<IIviConfigStore> ConfigStoreTest::NewStore() { return Create<IIviConfigStore>(CLSID_IviConfigStore); }

std::string Utf8(BSTR text) { return vek::com::BstrToUtf8(text); }

// Call it directly around the failing call. The argument is evaluated first, so the error
// information taken here belongs to it, and taking it leaves none for the next check. Without a
// record the description is a fixed text that no expected message would match.
Failure FailureOf(HRESULT hr) {
  vek::com::ErrorRecord error = vek::com::TakeErrorInfo();
  return {hr, error.present ? vek::com::Utf16ToUtf8(error.description) : std::string("<no error information>")};
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty string,
// just like an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces whatever the file held; the stream is flushed and closed on return.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The getter is passed as a member pointer, so one helper reads any string property of the store
// and checks that the call succeeded.
std::string Location(IIviConfigStore* store, HRESULT (IIviConfigStore::*getter)(BSTR*)) {
  Bstr text;
  EXPECT_EQ((store->*getter)(text.GetAddressOf()), S_OK);
  return text.Utf8();
}

namespace {

template <class I, class Collection>
ComPtr<I> Item(Collection* collection, const char16_t* name) {
  ComPtr<I> item;
  EXPECT_EQ(collection->get_Item(Variant::String(name), item.ReleaseAndGetAddressOf()), S_OK) << Utf8(Bstr(name));
  return item;
}

template <class Collection, class I>
void Add(Collection* collection, const ComPtr<I>& item) {
  // EXPECT records a refusal and goes on, so one bad item does not hide problems with those after
  // it.
  EXPECT_EQ(collection->Add(item.Get()), S_OK);
}

ComPtr<IIviPublishedAPI> Api(const char16_t* name, LONG major, LONG minor, const char16_t* type) {
  auto api = Create<IIviPublishedAPI>(CLSID_IviPublishedAPI);
  api->put_Name(B(name));
  api->put_MajorVersion(major);
  api->put_MinorVersion(minor);
  api->put_Type(B(type));
  return api;
}

ComPtr<IIviPhysicalName> Physical(const char16_t* name, const char16_t* rc) {
  auto physical = Create<IIviPhysicalName>(CLSID_IviPhysicalName);
  physical->put_Name(B(name));
  physical->put_RCName(B(rc));
  return physical;
}

void AddPhysicalRange(IIviPhysicalName* physical, const char16_t* name, LONG min, LONG max) {
  auto range = Create<IIviPhysicalRange>(CLSID_IviPhysicalRange);
  range->put_Name(B(name));
  range->put_Min(min);
  range->put_Max(max);
  // The getter hands out the physical name's own collection, so adding to it changes the physical
  // name and nothing has to be put back.
  ComPtr<IIviPhysicalRanges> ranges;
  physical->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf());
  Add(ranges.Get(), range);
}

ComPtr<IIviVirtualName> Virtual(const char16_t* name, const char16_t* map_to) {
  auto virtual_name = Create<IIviVirtualName>(CLSID_IviVirtualName);
  virtual_name->put_Name(B(name));
  virtual_name->put_MapTo(B(map_to));
  return virtual_name;
}

// Min and max are the virtual indices, and start is the physical index at which they begin. The
// sample range 1 to 16 from 0 thus has sixteen indices, as many as the physical range 0 to 15 of
// "CH".
void AddVirtualRange(IIviVirtualName* virtual_name, const char16_t* name, LONG min, LONG max, LONG start) {
  auto range = Create<IIviVirtualRange>(CLSID_IviVirtualRange);
  range->put_Name(B(name));
  range->put_Min(min);
  range->put_Max(max);
  range->put_StartingPhysicalIndex(start);
  ComPtr<IIviVirtualRanges> ranges;
  virtual_name->get_VirtualRanges(ranges.ReleaseAndGetAddressOf());
  Add(ranges.Get(), range);
}

// The store's six global collections.
struct StoreLists {
  // Fetches the collections once; what is added through these pointers goes into the store. The
  // driver sessions are a view of the sessions, so an item added there also appears in the other
  // list.
  explicit StoreLists(IIviConfigStore* store) {
    store->get_PublishedAPIs(apis.ReleaseAndGetAddressOf());
    store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
    store->get_HardwareAssets(assets.ReleaseAndGetAddressOf());
    store->get_Sessions(sessions.ReleaseAndGetAddressOf());
    store->get_DriverSessions(driver_sessions.ReleaseAndGetAddressOf());
    store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf());
  }
  ComPtr<IIviPublishedAPIs> apis;
  ComPtr<IIviSoftwareModules> modules;
  ComPtr<IIviHardwareAssets> assets;
  ComPtr<IIviSessions> sessions;
  ComPtr<IIviDriverSessions> driver_sessions;
  ComPtr<IIviLogicalNames> logical_names;
};

}  // namespace

void FillWithEveryKind(IIviConfigStore* store) {
  const StoreLists lists(store);

  // The two differ in type alone, which is enough for the store to take both.
  auto com_api = Api(u"IviDriver", 1, 0, u"IVI-COM");
  auto c_api = Api(u"IviDriver", 1, 0, u"IVI-C");
  Add(lists.apis.Get(), com_api);
  Add(lists.apis.Get(), c_api);

  auto driver = Create<IIviSoftwareModule>(CLSID_IviSoftwareModule);
  driver->put_Name(B(u"QuelmorVek"));
  // Markup characters, quotes, a tab and a line break: text that a file format would have to
  // escape to give it back unchanged.
  driver->put_Description(B(u"Load <driver> & \"friends\"\twith tab\nand line"));
  driver->put_Prefix(B(u"QuelmorVek"));
  driver->put_ProgID(B(u"QuelmorVek.QuelmorVek"));
  driver->put_ModulePath32(B(u"quelmorvek_32.so"));
  driver->put_ModulePath64(B(u"/opt/lib/quelmorvek.so"));
  driver->put_SupportedInstrumentModels(B(u"VEK126T,VEK-20Q"));
  auto ch = Physical(u"CH", u"Channel");
  AddPhysicalRange(ch.Get(), u"Range", 0, 15);
  // Negative bounds check that the sign is kept.
  AddPhysicalRange(ch.Get(), u"Negative", -3, -1);
  ComPtr<IIviPhysicalNames> physical_names;
  driver->get_PhysicalNames(physical_names.ReleaseAndGetAddressOf());
  Add(physical_names.Get(), ch);
  Add(physical_names.Get(), Physical(u"Sense", u""));
  ComPtr<IIviPublishedAPIs> module_apis;
  driver->get_PublishedAPIs(module_apis.ReleaseAndGetAddressOf());
  // The same object that is in the store's list, so Dump marks it "(the store's)"; the next one is
  // marked "(own)".
  Add(module_apis.Get(), com_api);
  Add(module_apis.Get(), Api(u"Private", 2, 7, u"IVI-COM"));  // not in the store's list
  Add(lists.modules.Get(), driver);

  // Sets just a name and one path, so the remaining properties print as they are in a new object.
  auto c_module = Create<IIviSoftwareModule>(CLSID_IviSoftwareModule);
  c_module->put_Name(B(u"quvek"));
  c_module->put_ModulePath64(B(u"quvek_64.so"));
  ComPtr<IIviPublishedAPIs> c_apis;
  c_module->get_PublishedAPIs(c_apis.ReleaseAndGetAddressOf());
  Add(c_apis.Get(), c_api);
  Add(lists.modules.Get(), c_module);

  auto asset = Create<IIviHardwareAsset>(CLSID_IviHardwareAsset);
  asset->put_Name(B(u"Bench load"));
  // Letters outside ASCII, to show up any loss in encoding.
  asset->put_Description(B(u"Größe µ"));
  asset->put_IOResourceDescriptor(B(u"TCPIP0::127.0.0.1::5025::SOCKET"));
  Add(lists.assets.Get(), asset);

  auto session = Create<IIviDriverSession>(CLSID_IviDriverSession);
  session->put_Name(B(u"LoadSession"));
  session->put_Description(B(u"the bench load"));
  // The module and the asset referred to here are the very objects added to the store's lists
  // above, which is what Dump reports as "(joined)".
  session->putref_SoftwareModule(driver.Get());
  session->putref_HardwareAsset(asset.Get());
  // All six options are set to the opposite of what a new session starts with, so a value that got
  // lost and fell back to its default is visible: Dump prints FFFTTT instead of TTTFFF.
  session->put_RangeCheck(VARIANT_FALSE);
  session->put_QueryInstrStatus(VARIANT_FALSE);
  session->put_Cache(VARIANT_FALSE);
  session->put_Simulate(VARIANT_TRUE);
  session->put_RecordCoercions(VARIANT_TRUE);
  session->put_InterchangeCheck(VARIANT_TRUE);
  session->put_DriverSetup(B(u"Boost(2), Extra=<x>"));
  auto load = Virtual(u"Load", u"CH");
  AddVirtualRange(load.Get(), u"All", 1, 16, 0);
  ComPtr<IIviVirtualNames> virtual_names;
  session->get_VirtualNames(virtual_names.ReleaseAndGetAddressOf());
  Add(virtual_names.Get(), load);
  // Maps to a single channel by name and has no ranges, unlike the one before.
  Add(virtual_names.Get(), Virtual(u"Main", u"CH3"));
  Add(lists.driver_sessions.Get(), session);

  auto plain = Create<IIviSession>(CLSID_IviSession);
  plain->put_Name(B(u"PlainSession"));
  // No hardware asset is set, so Dump also covers a reference that is absent and prints "(not
  // joined)" for it.
  plain->putref_SoftwareModule(c_module.Get());
  Add(lists.sessions.Get(), plain);

  auto logical = Create<IIviLogicalName>(CLSID_IviLogicalName);
  logical->put_Name(B(u"MyLoad"));
  logical->put_Description(B(u"what the editor opens"));
  // The logical name takes a plain session, so the driver session is passed as its base interface;
  // the temporary pointer lives until the call has returned.
  logical->putref_Session(ComPtr<IIviSession>(session.Get()).Get());
  Add(lists.logical_names.Get(), logical);
  auto second = Create<IIviLogicalName>(CLSID_IviLogicalName);
  second->put_Name(B(u"Other"));
  second->putref_Session(plain.Get());
  Add(lists.logical_names.Get(), second);
}

namespace {

template <class I, class Collection>
std::vector<ComPtr<I>> Items(Collection* collection) {
  // If the count cannot be read it stays -1 and the loop does not run, giving an empty list
  // besides the recorded failure.
  LONG count = -1;
  EXPECT_EQ(collection->get_Count(&count), S_OK);
  std::vector<ComPtr<I>> items;
  // Positions start at 1 and include the count itself.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<I> item;
    EXPECT_EQ(collection->get_Item(Variant::Long(i), item.ReleaseAndGetAddressOf()), S_OK);
    items.push_back(item);
  }
  return items;
}

template <class Object>
std::string T(Object* object, HRESULT (Object::*getter)(BSTR*)) {
  // The value is put in quotes, so an empty string stays visible in the dump. Joined relies on
  // exactly one quote at each end when it recovers the name.
  Bstr value;
  EXPECT_EQ((object->*getter)(value.GetAddressOf()), S_OK);
  return "\"" + value.Utf8() + "\"";
}

template <class Object>
std::string N(Object* object, HRESULT (Object::*getter)(LONG*)) {
  LONG value = 0;
  EXPECT_EQ((object->*getter)(&value), S_OK);
  return std::to_string(value);
}

template <class Object>
std::string F(Object* object, HRESULT (Object::*getter)(VARIANT_BOOL*)) {
  // Starts at 1, which is neither truth value, so an output left unset or set to anything but the
  // two proper values prints as "?".
  VARIANT_BOOL value = 1;
  EXPECT_EQ((object->*getter)(&value), S_OK);
  return value == VARIANT_TRUE ? "T" : value == VARIANT_FALSE ? "F" : "?";
}

bool SameObject(IUnknown* a, IUnknown* b) {
  // COM guarantees equal pointers for one object only when both were queried for IUnknown; other
  // interface pointers to it may differ. A null on either side never counts as the same.
  return a && b && QueryAs<IUnknown>(a).Get() == QueryAs<IUnknown>(b).Get();
}

// "name" plus whether the reference is joined to the store's own object.
template <class Target, class Collection>
std::string Joined(HRESULT hr, const ComPtr<Target>& target, Collection* collection, const std::string& name) {
  // The getter that produced hr may have failed by design, so its error information is dropped
  // before it can reach a later check.
  vek::com::TakeErrorInfo();
  if (FAILED(hr)) return name + " (not joined)";
  ComPtr<Target> own;
  // Cuts off the quotes added by T: a quoted name of 12 characters gives the 10 between them,
  // which are then looked up in the store's list.
  collection->get_Item(Variant::String(vek::com::Utf8ToUtf16(name.substr(1, name.size() - 2))),
                       own.ReleaseAndGetAddressOf());
  vek::com::TakeErrorInfo();
  // If the lookup found nothing, own is still null and the reference counts as a stray object.
  return name + (SameObject(target.Get(), own.Get()) ? " (joined)" : " (a stray object)");
}

}  // namespace

// Items are printed in collection order, so two stores give the same text only if their order
// agrees too. Addresses are left out, which lets the dumps of different stores be compared.
std::string Dump(IIviConfigStore* store) {
  std::ostringstream out;
  const StoreLists lists(store);
  auto api_line = [&](IIviPublishedAPI* api) {
    return T(api, &IIviPublishedAPI::get_Name) + " " + N(api, &IIviPublishedAPI::get_MajorVersion) + "." +
           N(api, &IIviPublishedAPI::get_MinorVersion) + " " + T(api, &IIviPublishedAPI::get_Type);
  };
  // Kept for the whole run, because each module's APIs are compared with these objects below.
  const auto global_apis = Items<IIviPublishedAPI>(lists.apis.Get());
  for (auto& api : global_apis) out << "api " << api_line(api.Get()) << "\n";
  for (auto& m : Items<IIviSoftwareModule>(lists.modules.Get())) {
    out << "module " << T(m.Get(), &IIviSoftwareModule::get_Name) << " " << T(m.Get(), &IIviSoftwareModule::get_Description)
        << " " << T(m.Get(), &IIviSoftwareModule::get_Prefix) << " " << T(m.Get(), &IIviSoftwareModule::get_ProgID)
        << " " << T(m.Get(), &IIviSoftwareModule::get_ModulePath32) << " "
        << T(m.Get(), &IIviSoftwareModule::get_ModulePath64) << " "
        << T(m.Get(), &IIviSoftwareModule::get_SupportedInstrumentModels) << "\n";
    ComPtr<IIviPhysicalNames> physical_names;
    m->get_PhysicalNames(physical_names.ReleaseAndGetAddressOf());
    for (auto& p : Items<IIviPhysicalName>(physical_names.Get())) {
      out << "  physical " << T(p.Get(), &IIviPhysicalName::get_Name) << " " << T(p.Get(), &IIviPhysicalName::get_RCName) << "\n";
      ComPtr<IIviPhysicalRanges> ranges;
      p->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf());
      for (auto& r : Items<IIviPhysicalRange>(ranges.Get()))
        out << "    range " << T(r.Get(), &IIviPhysicalRange::get_Name) << " " << N(r.Get(), &IIviPhysicalRange::get_Min)
            << ".." << N(r.Get(), &IIviPhysicalRange::get_Max) << "\n";
    }
    ComPtr<IIviPublishedAPIs> module_apis;
    m->get_PublishedAPIs(module_apis.ReleaseAndGetAddressOf());
    for (auto& api : Items<IIviPublishedAPI>(module_apis.Get())) {
      bool shared = false;
      // Compares identity, not contents: an API with equal values that is a separate object still
      // prints as "(own)".
      for (auto& g : global_apis) shared = shared || SameObject(g.Get(), api.Get());
      out << "  api " << api_line(api.Get()) << (shared ? " (the store's)" : " (own)") << "\n";
    }
  }
  for (auto& a : Items<IIviHardwareAsset>(lists.assets.Get()))
    out << "asset " << T(a.Get(), &IIviHardwareAsset::get_Name) << " " << T(a.Get(), &IIviHardwareAsset::get_Description)
        << " " << T(a.Get(), &IIviHardwareAsset::get_IOResourceDescriptor) << "\n";
  for (auto& s : Items<IIviSession>(lists.sessions.Get())) {
    out << "session " << T(s.Get(), &IIviSession::get_Name) << " " << T(s.Get(), &IIviSession::get_Description) << "\n";
    ComPtr<IIviSoftwareModule> module;
    // Reads the reference itself, while the name printed next to it comes from a getter of its
    // own; a name can therefore be shown even where no object is joined to it.
    HRESULT hr = s->get_SoftwareModule(module.ReleaseAndGetAddressOf());
    out << "  module " << Joined(hr, module, lists.modules.Get(), T(s.Get(), &IIviSession::get_SoftwareModuleName))
        << "\n";
    ComPtr<IIviHardwareAsset> asset;
    // hr is reused, so the module's result must have been printed before this call.
    hr = s->get_HardwareAsset(asset.ReleaseAndGetAddressOf());
    out << "  asset " << Joined(hr, asset, lists.assets.Get(), T(s.Get(), &IIviSession::get_HardwareAssetName)) << "\n";
    // A plain session does not offer this interface and yields null, so it prints no options line.
    if (auto d = QueryAs<IIviDriverSession>(s.Get())) {
      // Six letters without separators, in the order range check, status query, cache, simulate,
      // record coercions, interchange check.
      out << "  options " << F(d.Get(), &IIviDriverSession::get_RangeCheck) << F(d.Get(), &IIviDriverSession::get_QueryInstrStatus)
          << F(d.Get(), &IIviDriverSession::get_Cache) << F(d.Get(), &IIviDriverSession::get_Simulate)
          << F(d.Get(), &IIviDriverSession::get_RecordCoercions) << F(d.Get(), &IIviDriverSession::get_InterchangeCheck)
          << " " << T(d.Get(), &IIviDriverSession::get_DriverSetup) << "\n";
    }
    ComPtr<IIviVirtualNames> virtual_names;
    s->get_VirtualNames(virtual_names.ReleaseAndGetAddressOf());
    for (auto& v : Items<IIviVirtualName>(virtual_names.Get())) {
      out << "  virtual " << T(v.Get(), &IIviVirtualName::get_Name) << " -> " << T(v.Get(), &IIviVirtualName::get_MapTo) << "\n";
      ComPtr<IIviVirtualRanges> ranges;
      v->get_VirtualRanges(ranges.ReleaseAndGetAddressOf());
      for (auto& r : Items<IIviVirtualRange>(ranges.Get()))
        out << "    range " << T(r.Get(), &IIviVirtualRange::get_Name) << " " << N(r.Get(), &IIviVirtualRange::get_Min) << ".."
            << N(r.Get(), &IIviVirtualRange::get_Max) << " from " << N(r.Get(), &IIviVirtualRange::get_StartingPhysicalIndex)
            << "\n";
    }
  }
  // Printed besides the sessions above, so a driver session missing from the view, or a plain one
  // showing up in it, changes the text. T is told its type because get_Name belongs to the base
  // interface while the pointer is to the derived one, and deduction would find two different
  // types.
  for (auto& d : Items<IIviDriverSession>(lists.driver_sessions.Get()))
    out << "driver session " << T<IIviSession>(d.Get(), &IIviSession::get_Name) << "\n";
  for (auto& l : Items<IIviLogicalName>(lists.logical_names.Get())) {
    out << "logical " << T(l.Get(), &IIviLogicalName::get_Name) << " " << T(l.Get(), &IIviLogicalName::get_Description) << "\n";
    ComPtr<IIviSession> session;
    HRESULT hr = l->get_Session(session.ReleaseAndGetAddressOf());
    // Looked up among all sessions, since a logical name may refer to a plain session as well as
    // to a driver session.
    out << "  session " << Joined(hr, session, lists.sessions.Get(), T(l.Get(), &IIviLogicalName::get_SessionName))
        << "\n";
  }
  return out.str();
}

}  // namespace vek::ivi::test
