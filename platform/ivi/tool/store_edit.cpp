/*
 * Lists, adds and removes logical names by driving the configuration store's COM objects. An
 * operation builds a Store, which creates the COM object and loads the master file; edits then
 * change the loaded copy, and Save writes it back to the location it came from. Save comes last,
 * so a ToolError thrown earlier ends the operation before anything is written. The small templates
 * between turn COM collections, look-ups and properties into C++ values, with ThrowIfFailed
 * changing a failed HRESULT into a ToolError.
 */
#include "store_edit.h"

#include <cstdio>
#include <vector>

#include "com/activation.h"
#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "ivi/iviconfig.h"

namespace vek::ivi::tool {

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::ThrowIfFailed;
using vek::com::Variant;

// Joins the step, the store's own description if it left one, and the code. With "Removing the
// session", a description "in use" and 0x80004005 the text is "Removing the session: in use
// (0x80004005)"; without a description the middle part is left out.
std::string FailureText(HRESULT hr, const vek::com::ErrorRecord& record, const std::string& what) {
  std::string text = what;
  if (record.present && !record.description.empty()) text += ": " + vek::com::Utf16ToUtf8(record.description);
  // Sixteen bytes are enough: "0x", eight digits and the NUL take eleven. HRESULT is signed, hence
  // the cast to what %X expects.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return text + " (" + code + ")";
}

// Holds the store object together with the location it was loaded from. The constructor either
// ends with a loaded store or throws, so code that has a Store can use it at once. Nothing is
// saved on destruction: an operation that changes something must call Save itself.
class Store {
 public:
  Store() {
    const HRESULT created =
        CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_INPROC_SERVER, IidOf<IIviConfigStore>(),
                         reinterpret_cast<void**>(store_.ReleaseAndGetAddressOf()));
    // "Not installed" only when nothing is registered; any other failure
    // (a registry that cannot be read) carries its own reason and repair.
    ThrowIfFailed<ToolError>(created, created == REGDB_E_CLASSNOTREG
                                          ? "The configuration store is not installed "
                                            "(register it: regsvr lib/vek_iviconfigstore.so; make run does)"
                                          : "The configuration store cannot be created");
    // The location has to be read first, because both Deserialize here and Serialize in Save are
    // given it.
    ThrowIfFailed<ToolError>(store_->get_MasterLocation(location_.GetAddressOf()), "Reading the store's location");
    ThrowIfFailed<ToolError>(store_->Deserialize(location_), "Loading the configuration store");
  }
  void Save() { ThrowIfFailed<ToolError>(store_->Serialize(location_), "Saving the configuration store"); }
  IIviConfigStore* operator->() const { return store_.Get(); }

 private:
  ComPtr<IIviConfigStore> store_;
  Bstr location_;
};

// Makes a free-standing object that is in no collection yet. The caller fills it in and passes it
// to the matching collection's Add; without that it is no part of the store.
template <class I>
ComPtr<I> Create(REFCLSID clsid) {
  ComPtr<I> object;
  ThrowIfFailed<ToolError>(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<I>(),
                                            reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())),
                           "Creating a configuration store object");
  return object;
}

// Copies the collection into a vector that holds a reference to each item, so callers can use a
// plain range-for. It is a snapshot: later Add or Remove calls do not show in it.
template <class I, class Collection>
std::vector<ComPtr<I>> ItemsOf(Collection* collection) {
  LONG count = 0;
  ThrowIfFailed<ToolError>(collection->get_Count(&count), "Reading the configuration store");
  std::vector<ComPtr<I>> items;
  // COM collections count from 1, so a count of 3 reads items 1, 2 and 3, and an empty one reads
  // none. The Long variant selects by position, where FindItem's string selects by name.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<I> item;
    ThrowIfFailed<ToolError>(collection->get_Item(Variant::Long(i), item.ReleaseAndGetAddressOf()),
                             "Reading the configuration store");
    items.push_back(item);
  }
  return items;
}

// Looks an item up by name and gives a null pointer when there is none. The HRESULT is not passed
// on, so callers test the pointer.
template <class I, class Collection>
ComPtr<I> FindItem(Collection* collection, const std::string& name) {
  ComPtr<I> item;
  collection->get_Item(Variant::String(vek::com::Utf8ToUtf16(name)), item.ReleaseAndGetAddressOf());
  vek::com::TakeErrorInfo();  // not finding it is an answer, not an error
  return item;
}

// Reads one string property through a pointer to its getter. Object is deduced from both
// arguments, which must agree: the getter has to be declared in the very interface the pointer
// has, not in a base of it.
template <class Object>
std::string Text(Object* object, HRESULT (Object::*getter)(BSTR*)) {
  Bstr value;
  ThrowIfFailed<ToolError>((object->*getter)(value.GetAddressOf()), "Reading the configuration store");
  return value.Utf8();
}

template <class Object>
const char* Flag(Object* object, HRESULT (Object::*getter)(VARIANT_BOOL*)) {
  VARIANT_BOOL value = VARIANT_FALSE;
  ThrowIfFailed<ToolError>((object->*getter)(&value), "Reading the configuration store");
  // VARIANT_TRUE is -1, not 1, so the test is for nonzero. The words are those the session option
  // text accepts.
  return value ? "true" : "false";
}

// Makes a BSTR from UTF-8. Used as a temporary in a put_ call, it lives until that full expression
// ends, so the string stays valid during the call.
Bstr Utf8(const std::string& text) { return Bstr::FromUtf8(text); }

void ListSession(std::ostream& out, IIviSession* session) {
  out << "    session: " << Text(session, &IIviSession::get_Name) << '\n';
  std::string module = Text(session, &IIviSession::get_SoftwareModuleName);
  out << "    software module: " << (module.empty() ? "(none)" : module) << '\n';
  ComPtr<IIviHardwareAsset> asset;
  // A session may have no hardware asset, so both the result and the pointer are tested, and the
  // resource line is left out if either says no.
  if (SUCCEEDED(session->get_HardwareAsset(asset.ReleaseAndGetAddressOf())) && asset)
    out << "    resource: " << Text(asset.Get(), &IIviHardwareAsset::get_IOResourceDescriptor) << '\n';
  // Clears what a failed get_HardwareAsset may have left, so that a later error message does not
  // pick up its description.
  vek::com::TakeErrorInfo();
  ComPtr<IIviDriverSession> driver;
  // Only driver sessions carry the options. For another kind of session the query leaves `driver`
  // null and the listing ends here.
  session->QueryInterface(IidOf<IIviDriverSession>(), reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf()));
  if (!driver) return;
  IIviDriverSession* d = driver.Get();
  // Printed in the form that session option texts take, with DriverSetup last because its value
  // may contain commas.
  out << "    options: RangeCheck=" << Flag(d, &IIviDriverSession::get_RangeCheck)
      << ", QueryInstrStatus=" << Flag(d, &IIviDriverSession::get_QueryInstrStatus)
      << ", Cache=" << Flag(d, &IIviDriverSession::get_Cache) << ", Simulate=" << Flag(d, &IIviDriverSession::get_Simulate)
      << ", RecordCoercions=" << Flag(d, &IIviDriverSession::get_RecordCoercions)
      << ", InterchangeCheck=" << Flag(d, &IIviDriverSession::get_InterchangeCheck)
      << ", DriverSetup=" << Text(d, &IIviDriverSession::get_DriverSetup) << '\n';
}

}  // namespace

// The code and description survive only inside the message text; the exception has no fields for
// them.
ToolError::ToolError(HRESULT hr, const vek::com::ErrorRecord& record, const std::string& what)
    : std::runtime_error(FailureText(hr, record, what)) {}

// Reads only and never calls Save, so listing leaves the master file alone.
void ListStore(std::ostream& out) {
  Store store;
  ComPtr<IIviLogicalNames> logical_names;
  ThrowIfFailed<ToolError>(store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  out << "Logical names:\n";
  for (auto& logical : ItemsOf<IIviLogicalName>(logical_names.Get())) {
    out << "  " << Text(logical.Get(), &IIviLogicalName::get_Name) << '\n';
    std::string description = Text(logical.Get(), &IIviLogicalName::get_Description);
    if (!description.empty()) out << "    description: " << description << '\n';
    ComPtr<IIviSession> session;
    // A logical name can hold the name of a session that cannot be fetched. That name is then
    // printed with "(missing)", so one broken reference does not stop the listing.
    if (SUCCEEDED(logical->get_Session(session.ReleaseAndGetAddressOf())) && session)
      ListSession(out, session.Get());
    else
      out << "    session: " << Text(logical.Get(), &IIviLogicalName::get_SessionName) << " (missing)\n";
    vek::com::TakeErrorInfo();
  }
  ComPtr<IIviSoftwareModules> modules;
  ThrowIfFailed<ToolError>(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  out << "Software modules:\n";
  for (auto& module : ItemsOf<IIviSoftwareModule>(modules.Get())) {
    out << "  " << Text(module.Get(), &IIviSoftwareModule::get_Name);
    std::string progid = Text(module.Get(), &IIviSoftwareModule::get_ProgID);
    out << (progid.empty() ? std::string(" (IVI-C)") : " (ProgID " + progid + ")") << '\n';
    std::string description = Text(module.Get(), &IIviSoftwareModule::get_Description);
    if (!description.empty()) out << "    description: " << description << '\n';
  }
}

// Builds from the bottom up: hardware asset, then the session that refers to it, then the logical
// name that refers to the session. All three get entry.name, so "Scope" yields an asset, a session
// and a logical name called "Scope".
void AddLogicalName(const LogicalNameEntry& entry, std::ostream& warnings) {
  if (entry.name.empty()) throw ToolError("A logical name must not be empty.");
  if (entry.resource.empty()) throw ToolError("A resource descriptor must not be empty.");
  Store store;
  ComPtr<IIviLogicalNames> logical_names;
  ComPtr<IIviSessions> sessions;
  ComPtr<IIviDriverSessions> driver_sessions;
  ComPtr<IIviHardwareAssets> assets;
  ComPtr<IIviSoftwareModules> modules;
  ThrowIfFailed<ToolError>(store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_Sessions(sessions.ReleaseAndGetAddressOf()), "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_DriverSessions(driver_sessions.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_HardwareAssets(assets.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  // The three name checks come before the first Add, so a clash is reported in words of its own
  // and not as a failed call halfway through.
  if (FindItem<IIviLogicalName>(logical_names.Get(), entry.name))
    throw ToolError("The logical name \"" + entry.name + "\" exists already; remove it first.");
  if (FindItem<IIviSession>(sessions.Get(), entry.name))
    throw ToolError("A session named \"" + entry.name + "\" exists already.");
  if (FindItem<IIviHardwareAsset>(assets.Get(), entry.name))
    throw ToolError("A hardware asset named \"" + entry.name + "\" exists already.");

  auto asset = Create<IIviHardwareAsset>(CLSID_IviHardwareAsset);
  ThrowIfFailed<ToolError>(asset->put_Name(Utf8(entry.name)), "Filling in the hardware asset");
  ThrowIfFailed<ToolError>(asset->put_IOResourceDescriptor(Utf8(entry.resource)), "Filling in the hardware asset");
  ThrowIfFailed<ToolError>(assets->Add(asset.Get()), "Adding the hardware asset");

  auto session = Create<IIviDriverSession>(CLSID_IviDriverSession);
  ThrowIfFailed<ToolError>(session->put_Name(Utf8(entry.name)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->putref_HardwareAsset(asset.Get()), "Filling in the session");
  // An unregistered module is no error: the entry is still saved, its session has no module, and
  // ListStore shows "(none)" for it.
  if (auto module = FindItem<IIviSoftwareModule>(modules.Get(), entry.software_module))
    ThrowIfFailed<ToolError>(session->putref_SoftwareModule(module.Get()), "Filling in the session");
  else
    warnings << "iviconfig: warning: the software module \"" << entry.software_module
             << "\" is not registered; the session names none.\n";
  const SessionOptions& o = entry.options;
  // A C++ true would convert to 1, while COM's VARIANT_TRUE is -1.
  auto flag = [](bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; };
  // Every option is written, defaults included, so the session does not depend on what a new
  // session object starts with.
  ThrowIfFailed<ToolError>(session->put_RangeCheck(flag(o.range_check)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_QueryInstrStatus(flag(o.query_instr_status)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_Cache(flag(o.cache)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_Simulate(flag(o.simulate)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_RecordCoercions(flag(o.record_coercions)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_InterchangeCheck(flag(o.interchange_check)), "Filling in the session");
  ThrowIfFailed<ToolError>(session->put_DriverSetup(Utf8(o.driver_setup)), "Filling in the session");
  ThrowIfFailed<ToolError>(driver_sessions->Add(session.Get()), "Adding the session");

  auto logical = Create<IIviLogicalName>(CLSID_IviLogicalName);
  ThrowIfFailed<ToolError>(logical->put_Name(Utf8(entry.name)), "Filling in the logical name");
  ThrowIfFailed<ToolError>(logical->put_Description(Utf8(entry.description)), "Filling in the logical name");
  ThrowIfFailed<ToolError>(logical->putref_Session(session.Get()), "Filling in the logical name");
  ThrowIfFailed<ToolError>(logical_names->Add(logical.Get()), "Adding the logical name");
  store.Save();
}

void RemoveLogicalName(const std::string& name) {
  Store store;
  ComPtr<IIviLogicalNames> logical_names;
  ComPtr<IIviSessions> sessions;
  ComPtr<IIviHardwareAssets> assets;
  ThrowIfFailed<ToolError>(store->get_LogicalNames(logical_names.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_Sessions(sessions.ReleaseAndGetAddressOf()), "Reading the configuration store");
  ThrowIfFailed<ToolError>(store->get_HardwareAssets(assets.ReleaseAndGetAddressOf()),
                           "Reading the configuration store");
  auto logical = FindItem<IIviLogicalName>(logical_names.Get(), name);
  if (!logical) throw ToolError("There is no logical name \"" + name + "\".");
  std::string session_name = Text(logical.Get(), &IIviLogicalName::get_SessionName);
  // Must come after the session name is read and before the loop below: while still listed, this
  // logical name would match its own session name and the session would always seem in use.
  ThrowIfFailed<ToolError>(logical_names->Remove(Variant::String(vek::com::Utf8ToUtf16(name))),
                           "Removing the logical name");

  // The session goes unless another logical name still points at it; its
  // hardware asset goes unless another session still uses it.
  if (session_name.empty()) return store.Save();
  // With A and B both on session S, removing A stops here and keeps S. Removing B later finds no
  // other user and goes on to S and its asset.
  for (auto& other : ItemsOf<IIviLogicalName>(logical_names.Get()))
    if (Text(other.Get(), &IIviLogicalName::get_SessionName) == session_name) return store.Save();
  auto session = FindItem<IIviSession>(sessions.Get(), session_name);
  if (!session) return store.Save();
  std::string asset_name = Text(session.Get(), &IIviSession::get_HardwareAssetName);
  // Taken out before the remaining sessions are searched, for the same reason: it must not count
  // as a user of its own asset.
  ThrowIfFailed<ToolError>(sessions->Remove(Variant::String(vek::com::Utf8ToUtf16(session_name))),
                           "Removing the session");
  // A session without an asset starts as "used", which skips the removal. FindItem then covers an
  // asset name with no asset behind it.
  bool asset_used = asset_name.empty();
  for (auto& other : ItemsOf<IIviSession>(sessions.Get()))
    if (Text(other.Get(), &IIviSession::get_HardwareAssetName) == asset_name) asset_used = true;
  if (!asset_used && FindItem<IIviHardwareAsset>(assets.Get(), asset_name))
    ThrowIfFailed<ToolError>(assets->Remove(Variant::String(vek::com::Utf8ToUtf16(asset_name))),
                             "Removing the hardware asset");
  store.Save();
}

}  // namespace vek::ivi::tool
