/*
 * Turns the store's objects into XML text and back, and writes that text to disk alongside other
 * processes. Reading goes from the raw bytes through a size check and a text check to the parser,
 * then builds objects list by list, with references between entries resolved by name. Writing
 * walks the same objects through their COM getters into a document. A save then takes a lock file,
 * merges its text with what is on disk if it has a baseline, and replaces the file. Problems are
 * raised as exceptions whose messages name the file, so callers never get half-read content.
 */
#include "store_file.h"

#include <pugixml.hpp>

#include <sys/stat.h>

#include <charconv>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include "config_error.h"
#include "items.h"
#include "store_merge.h"
#include "sys/file_lock.h"
#include "sys/file_replace.h"
#include "sys/read_whole_file.h"
#include "text/xml_text_check.h"

namespace vek::ivi {

namespace {

using vek::com::ComPtr;

constexpr const char* kRoot = "IviConfigurationStore";
constexpr const char* kFormatVersion = "1";
// A store is a few kilobytes; anything this large is not one of ours.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

std::u16string PathText(const std::filesystem::path& file) { return vek::com::Utf8ToUtf16(file.string()); }

// ---- writing -------------------------------------------------------------------

template <class Object>
std::string Text(Object* object, HRESULT (Object::*getter)(BSTR*)) {
  // A failing getter throws instead of giving an empty text. The whole text is built before a file
  // is touched, so such a failure cannot leave a store with values missing.
  vek::com::Bstr value;
  vek::com::ThrowIfFailed<ConfigError>((object->*getter)(value.GetAddressOf()), u"Reading the store's content");
  return value.Utf8();
}

template <class Object>
std::string Number(Object* object, HRESULT (Object::*getter)(LONG*)) {
  LONG value = 0;
  vek::com::ThrowIfFailed<ConfigError>((object->*getter)(&value), u"Reading the store's content");
  // The longest LONG, -2147483648, takes 11 characters, so the conversion always fits and its
  // error code needs no check.
  char buffer[16];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

template <class Object>
const char* Flag(Object* object, HRESULT (Object::*getter)(VARIANT_BOOL*)) {
  VARIANT_BOOL value = VARIANT_FALSE;
  vek::com::ThrowIfFailed<ConfigError>((object->*getter)(&value), u"Reading the store's content");
  // VARIANT_TRUE is -1, not 1, so the value is tested against zero instead of being compared with
  // true.
  return value ? "true" : "false";
}

// The items of a collection interface, first to last.
template <class Item, class CollectionInterface>
std::vector<ComPtr<Item>> ItemsOf(CollectionInterface* collection) {
  LONG count = 0;
  vek::com::ThrowIfFailed<ConfigError>(collection->get_Count(&count), u"Reading the store's content");
  std::vector<ComPtr<Item>> items;
  // Positions in a COM collection start at 1: three items are fetched as 1, 2 and 3. The count is
  // read once, before the loop.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<Item> item;
    vek::com::ThrowIfFailed<ConfigError>(
        collection->get_Item(vek::com::Variant::Long(i), item.ReleaseAndGetAddressOf()),
        u"Reading the store's content");
    items.push_back(std::move(item));
  }
  return items;
}

// Item appears only in the return type and cannot be deduced, so callers name it; the object and
// collection types follow from the arguments. A getter that succeeds but gives no collection
// counts as having no children.
template <class Item, class Object, class CollectionInterface>
std::vector<ComPtr<Item>> Children(Object* object, HRESULT (Object::*getter)(CollectionInterface**)) {
  ComPtr<CollectionInterface> collection;
  vek::com::ThrowIfFailed<ConfigError>((object->*getter)(collection.ReleaseAndGetAddressOf()),
                                       u"Reading the store's content");
  if (!collection) return {};
  return ItemsOf<Item>(collection.Get());
}

void Set(pugi::xml_node node, const char* name, const std::string& value) {
  // The value goes in as plain text. The parser library escapes characters such as the ampersand
  // when the document is saved, so callers must not escape them first.
  node.append_attribute(name).set_value(value.c_str());
}

void WritePublishedApi(pugi::xml_node parent, IIviPublishedAPI* api) {
  pugi::xml_node node = parent.append_child("PublishedAPI");
  Set(node, "name", Text(api, &IIviPublishedAPI::get_Name));
  Set(node, "majorVersion", Number(api, &IIviPublishedAPI::get_MajorVersion));
  Set(node, "minorVersion", Number(api, &IIviPublishedAPI::get_MinorVersion));
  Set(node, "type", Text(api, &IIviPublishedAPI::get_Type));
}

// Writes the module with its physical names and their ranges nested inside it. Its published APIs
// are written out in full even when the store's own list has them too; reading links the copies
// back to the shared entries. An attribute added here needs its counterpart in ReadSoftwareModule,
// or it is lost at the next load and save.
void WriteSoftwareModule(pugi::xml_node parent, IIviSoftwareModule* module) {
  pugi::xml_node node = parent.append_child("SoftwareModule");
  Set(node, "name", Text(module, &IIviSoftwareModule::get_Name));
  Set(node, "description", Text(module, &IIviSoftwareModule::get_Description));
  Set(node, "prefix", Text(module, &IIviSoftwareModule::get_Prefix));
  Set(node, "progID", Text(module, &IIviSoftwareModule::get_ProgID));
  Set(node, "modulePath32", Text(module, &IIviSoftwareModule::get_ModulePath32));
  Set(node, "modulePath64", Text(module, &IIviSoftwareModule::get_ModulePath64));
  Set(node, "supportedInstrumentModels", Text(module, &IIviSoftwareModule::get_SupportedInstrumentModels));
  for (auto& physical : Children<IIviPhysicalName>(module, &IIviSoftwareModule::get_PhysicalNames)) {
    pugi::xml_node pn = node.append_child("PhysicalName");
    Set(pn, "name", Text(physical.Get(), &IIviPhysicalName::get_Name));
    Set(pn, "rcName", Text(physical.Get(), &IIviPhysicalName::get_RCName));
    for (auto& range : Children<IIviPhysicalRange>(physical.Get(), &IIviPhysicalName::get_PhysicalRanges)) {
      pugi::xml_node rn = pn.append_child("PhysicalRange");
      Set(rn, "name", Text(range.Get(), &IIviPhysicalRange::get_Name));
      Set(rn, "min", Number(range.Get(), &IIviPhysicalRange::get_Min));
      Set(rn, "max", Number(range.Get(), &IIviPhysicalRange::get_Max));
    }
  }
  for (auto& api : Children<IIviPublishedAPI>(module, &IIviSoftwareModule::get_PublishedAPIs))
    WritePublishedApi(node, api.Get());
}

void WriteHardwareAsset(pugi::xml_node parent, IIviHardwareAsset* asset) {
  pugi::xml_node node = parent.append_child("HardwareAsset");
  Set(node, "name", Text(asset, &IIviHardwareAsset::get_Name));
  Set(node, "description", Text(asset, &IIviHardwareAsset::get_Description));
  Set(node, "ioResourceDescriptor", Text(asset, &IIviHardwareAsset::get_IOResourceDescriptor));
}

void WriteSession(pugi::xml_node parent, IIviSession* session) {
  // Asks the object itself which kind it is. The element name then records the kind, and the
  // reader chooses the class to create by that name.
  ComPtr<IIviDriverSession> driver = QueryAs<IIviDriverSession>(session);
  pugi::xml_node node = parent.append_child(driver ? "DriverSession" : "Session");
  Set(node, "name", Text(session, &IIviSession::get_Name));
  Set(node, "description", Text(session, &IIviSession::get_Description));
  std::string module = Text(session, &IIviSession::get_SoftwareModuleName);
  // References to modules and assets are stored by name. An empty name means no reference, so the
  // attribute is left out, which the reader takes the same way.
  if (!module.empty()) Set(node, "softwareModule", module);
  std::string asset = Text(session, &IIviSession::get_HardwareAssetName);
  if (!asset.empty()) Set(node, "hardwareAsset", asset);
  if (driver) {
    IIviDriverSession* d = driver.Get();
    Set(node, "rangeCheck", Flag(d, &IIviDriverSession::get_RangeCheck));
    Set(node, "queryInstrStatus", Flag(d, &IIviDriverSession::get_QueryInstrStatus));
    Set(node, "cache", Flag(d, &IIviDriverSession::get_Cache));
    Set(node, "simulate", Flag(d, &IIviDriverSession::get_Simulate));
    Set(node, "recordCoercions", Flag(d, &IIviDriverSession::get_RecordCoercions));
    Set(node, "interchangeCheck", Flag(d, &IIviDriverSession::get_InterchangeCheck));
    Set(node, "driverSetup", Text(d, &IIviDriverSession::get_DriverSetup));
  }
  for (auto& virtual_name : Children<IIviVirtualName>(session, &IIviSession::get_VirtualNames)) {
    pugi::xml_node vn = node.append_child("VirtualName");
    Set(vn, "name", Text(virtual_name.Get(), &IIviVirtualName::get_Name));
    Set(vn, "mapTo", Text(virtual_name.Get(), &IIviVirtualName::get_MapTo));
    for (auto& range : Children<IIviVirtualRange>(virtual_name.Get(), &IIviVirtualName::get_VirtualRanges)) {
      pugi::xml_node rn = vn.append_child("VirtualRange");
      Set(rn, "name", Text(range.Get(), &IIviVirtualRange::get_Name));
      Set(rn, "min", Number(range.Get(), &IIviVirtualRange::get_Min));
      Set(rn, "max", Number(range.Get(), &IIviVirtualRange::get_Max));
      Set(rn, "startingPhysicalIndex", Number(range.Get(), &IIviVirtualRange::get_StartingPhysicalIndex));
    }
  }
}

void WriteLogicalName(pugi::xml_node parent, IIviLogicalName* logical) {
  pugi::xml_node node = parent.append_child("LogicalName");
  Set(node, "name", Text(logical, &IIviLogicalName::get_Name));
  Set(node, "description", Text(logical, &IIviLogicalName::get_Description));
  std::string session = Text(logical, &IIviLogicalName::get_SessionName);
  if (!session.empty()) Set(node, "session", session);
}

// ---- reading -------------------------------------------------------------------

// How a damaged store is repaired; the same steps make run names.
std::u16string RepairText(const std::filesystem::path& file) {
  // The commands are meant to be pasted into a shell, so both paths stand in single quotes:
  // /a/s.xml is moved to /a/s.xml.damaged.
  const std::u16string path = PathText(file);
  return u"To repair it, move it aside (mv '" + path + u"' '" + path +
         u".damaged'): the driver registers itself in a new store (vek-register, or make run in the source tree), "
         u"and logical names are added again with iviconfig add.";
}

// Builds the objects of one store file. Each check that fails ends in Corrupt, which throws, so
// Read either returns complete content or nothing. The file's path is kept only for the messages.
class Reader {
 public:
  explicit Reader(const std::filesystem::path& file) : file_(file) {}

  StoreContent Read(const std::string& data) {
    pugi::xml_document doc;
    // The encoding is stated so that the parser does not guess it from the first bytes.
    pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
      Corrupt(std::string("XML error at byte ") + std::to_string(parsed.offset) + ": " + parsed.description());
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != kRoot) Corrupt("the document is not a configuration store");
    // A missing attribute reads as an empty string, so a file without a format version is refused
    // here too.
    if (std::string_view(root.attribute("formatVersion").as_string()) != kFormatVersion)
      Corrupt("unknown format version \"" + std::string(root.attribute("formatVersion").as_string()) + "\"");

    // Two entries of one name cannot both live in the store: loading one
    // would drop the other at the next save without a word.
    for (const char* list : {"SoftwareModules", "HardwareAssets", "Sessions", "LogicalNames"}) {
      // The set is new for each list, so a hardware asset and a session may share a name, while a
      // Session and a DriverSession may not, as both stand in one list. PublishedAPIs is left out
      // because those entries are told apart by IdentityOf, not by name alone.
      std::set<std::string> names;
      for (pugi::xml_node node : root.child(list).children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string name = node.attribute("name").as_string();
        // An entry without a name is passed over here; Name refuses it when the entry is read.
        if (!name.empty() && !names.insert(name).second)
          Corrupt("it holds two " + Where(node) +
                  " entries; one name can stand for one entry only, so remove "
                  "or rename one of them (in the file, or with iviconfig remove and add once it is moved aside)");
      }
    }
    StoreContent content;
    // The order of these loops matters: modules link to published APIs, sessions look up modules
    // and assets, and logical names look up sessions. Each loop uses lists that the earlier ones
    // have filled.
    for (pugi::xml_node node : root.child("PublishedAPIs").children("PublishedAPI"))
      content.published_apis.push_back(ReadPublishedApi(node));
    for (pugi::xml_node node : root.child("SoftwareModules").children("SoftwareModule"))
      content.software_modules.push_back(ReadSoftwareModule(node, content.published_apis));
    for (pugi::xml_node node : root.child("HardwareAssets").children("HardwareAsset"))
      content.hardware_assets.push_back(ReadHardwareAsset(node));
    // Both kinds are read in one pass, so a mixed list keeps its order; a pass for each kind would
    // regroup it. Elements of other names are skipped.
    for (pugi::xml_node node : root.child("Sessions").children()) {
      if (node.type() != pugi::node_element) continue;
      std::string_view kind = node.name();
      if (kind == "DriverSession")
        content.sessions.push_back(ReadSession<DriverSession>(node, content));
      else if (kind == "Session")
        content.sessions.push_back(ReadSession<Session>(node, content));
    }
    for (pugi::xml_node node : root.child("LogicalNames").children("LogicalName"))
      content.logical_names.push_back(ReadLogicalName(node, content.sessions));
    return content;
  }

 private:
  // Being marked as never returning lets functions such as Flag end with a call to this one
  // without a return value.
  [[noreturn]] void Corrupt(const std::string& detail) const {
    Fail(E_IVICONFIG_CORRUPT_FILE, u"The configuration store file " + Quoted(PathText(file_)) + u" is damaged: " +
                                       vek::com::Utf8ToUtf16(detail) + u". " + RepairText(file_));
  }

  std::string Where(pugi::xml_node node) const {
    std::string where = "<" + std::string(node.name());
    if (pugi::xml_attribute name = node.attribute("name")) where += " name=\"" + std::string(name.value()) + "\"";
    return where + ">";
  }

  vek::com::Bstr Attribute(pugi::xml_node node, const char* name, bool required) const {
    pugi::xml_attribute attribute = node.attribute(name);
    // An optional attribute that is missing gives an empty text, because a null attribute's value
    // is an empty string. Callers therefore cannot tell missing from empty.
    if (!attribute && required) Corrupt(Where(node) + " has no " + name);
    return vek::com::Bstr::FromUtf8(attribute.value());
  }

  vek::com::Bstr Name(pugi::xml_node node) const {
    vek::com::Bstr name = Attribute(node, "name", true);
    if (name.Empty()) Corrupt(Where(node) + " has an empty name");
    return name;
  }

  LONG Long(pugi::xml_node node, const char* name) const {
    // The whole text must be one decimal number within LONG's range. "12" and "-3" are read, while
    // "12a" stops early and is refused, as are "+5", " 7" and 3000000000. A missing attribute is
    // empty text and refused as well, so numbers have no default.
    std::string_view text = node.attribute(name).value();
    LONG value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      Corrupt(Where(node) + " has no whole number as " + name);
    return value;
  }

  VARIANT_BOOL Flag(pugi::xml_node node, const char* name, bool fallback) const {
    pugi::xml_attribute attribute = node.attribute(name);
    std::string_view text = attribute.value();
    // Only a missing attribute takes the fallback. One that is present but empty falls through to
    // the error, as does any spelling other than lowercase true or false.
    if (!attribute) return fallback ? VARIANT_TRUE : VARIANT_FALSE;
    if (text == "true") return VARIANT_TRUE;
    if (text == "false") return VARIANT_FALSE;
    Corrupt(Where(node) + " has neither true nor false as " + name);
  }

  ComPtr<PublishedApi> ReadPublishedApi(pugi::xml_node node) const {
    auto api = vek::com::MakeObject<PublishedApi>();
    api->put_Name(Name(node));
    api->put_MajorVersion(Long(node, "majorVersion"));
    api->put_MinorVersion(Long(node, "minorVersion"));
    api->put_Type(Attribute(node, "type", false));
    return api;
  }

  ComPtr<IIviSoftwareModule> ReadSoftwareModule(pugi::xml_node node,
                                                const std::vector<ComPtr<IIviPublishedAPI>>& global_apis) const {
    auto module = vek::com::MakeObject<SoftwareModule>();
    module->put_Name(Name(node));
    module->put_Description(Attribute(node, "description", false));
    module->put_Prefix(Attribute(node, "prefix", false));
    module->put_ProgID(Attribute(node, "progID", false));
    module->put_ModulePath32(Attribute(node, "modulePath32", false));
    module->put_ModulePath64(Attribute(node, "modulePath64", false));
    module->put_SupportedInstrumentModels(Attribute(node, "supportedInstrumentModels", false));
    for (pugi::xml_node pn : node.children("PhysicalName")) {
      auto physical = vek::com::MakeObject<PhysicalName>();
      physical->put_Name(Name(pn));
      physical->put_RCName(Attribute(pn, "rcName", false));
      for (pugi::xml_node rn : pn.children("PhysicalRange")) {
        auto range = vek::com::MakeObject<PhysicalRange>();
        range->put_Name(Name(rn));
        range->put_Min(Long(rn, "min"));
        range->put_Max(Long(rn, "max"));
        physical->Ranges().Append(range);
      }
      module->PhysicalNames().Append(physical);
    }
    // A module lists entries of the store's published APIs; one that is not
    // there stays the module's own.
    for (pugi::xml_node an : node.children("PublishedAPI")) {
      ComPtr<PublishedApi> api = ReadPublishedApi(an);
      ApiIdentity id = IdentityOf(api.Get());
      // Sharing the store's object means the module and the global list show the same entry, not
      // two copies. This stays null when no identity matches, and the entry just read is then
      // used. If several match, the last one is taken.
      ComPtr<IIviPublishedAPI> shared;
      for (const auto& global : global_apis)
        if (IdentityOf(global.Get()) == id) shared = global;
      module->PublishedApis().Append(shared ? shared : ComPtr<IIviPublishedAPI>(api));
    }
    return module;
  }

  ComPtr<IIviHardwareAsset> ReadHardwareAsset(pugi::xml_node node) const {
    auto asset = vek::com::MakeObject<HardwareAsset>();
    asset->put_Name(Name(node));
    asset->put_Description(Attribute(node, "description", false));
    asset->put_IOResourceDescriptor(Attribute(node, "ioResourceDescriptor", false));
    return asset;
  }

  // Gives the first match, or null. Read has already refused repeated names in the lists searched
  // here, so the first match is the only one.
  template <class Item>
  static ComPtr<Item> FindByName(const std::vector<ComPtr<Item>>& items, std::u16string_view name) {
    for (const auto& item : items)
      if (NameOf(item.Get()) == name) return item;
    return nullptr;
  }

  // One body serves both session kinds, so their common attributes and virtual names are read the
  // same way.
  template <class SessionClass>
  ComPtr<IIviSession> ReadSession(pugi::xml_node node, const StoreContent& content) const {
    auto session = vek::com::MakeObject<SessionClass>();
    session->put_Name(Name(node));
    session->put_Description(Attribute(node, "description", false));
    std::u16string module = Attribute(node, "softwareModule", false).Str();
    // The name is handed over together with the object found, which may be null. A session naming
    // a module that is not in the file is therefore still loaded and not treated as damage.
    if (!module.empty()) session->SetModuleReference(FindByName(content.software_modules, module), module);
    std::u16string asset = Attribute(node, "hardwareAsset", false).Str();
    if (!asset.empty()) session->SetAssetReference(FindByName(content.hardware_assets, asset), asset);
    // Compiled only for DriverSession, so the plain Session class need not have these setters. The
    // fallbacks apply to files that leave a flag out: the first three are then on and the last
    // three off. WriteSession writes all six, so changing a fallback affects only files lacking
    // the attribute.
    if constexpr (std::is_same_v<SessionClass, DriverSession>) {
      session->put_RangeCheck(Flag(node, "rangeCheck", true));
      session->put_QueryInstrStatus(Flag(node, "queryInstrStatus", true));
      session->put_Cache(Flag(node, "cache", true));
      session->put_Simulate(Flag(node, "simulate", false));
      session->put_RecordCoercions(Flag(node, "recordCoercions", false));
      session->put_InterchangeCheck(Flag(node, "interchangeCheck", false));
      session->put_DriverSetup(Attribute(node, "driverSetup", false));
    }
    for (pugi::xml_node vn : node.children("VirtualName")) {
      auto virtual_name = vek::com::MakeObject<VirtualName>();
      virtual_name->put_Name(Name(vn));
      virtual_name->put_MapTo(Attribute(vn, "mapTo", false));
      for (pugi::xml_node rn : vn.children("VirtualRange")) {
        auto range = vek::com::MakeObject<VirtualRange>();
        range->put_Name(Name(rn));
        range->put_Min(Long(rn, "min"));
        range->put_Max(Long(rn, "max"));
        range->put_StartingPhysicalIndex(Long(rn, "startingPhysicalIndex"));
        virtual_name->Ranges().Append(range);
      }
      session->VirtualNames().Append(virtual_name);
    }
    return ComPtr<IIviSession>(session.Get());
  }

  ComPtr<IIviLogicalName> ReadLogicalName(pugi::xml_node node,
                                          const std::vector<ComPtr<IIviSession>>& sessions) const {
    auto logical = vek::com::MakeObject<LogicalName>();
    logical->put_Name(Name(node));
    logical->put_Description(Attribute(node, "description", false));
    std::u16string session = Attribute(node, "session", false).Str();
    // As with a session's references, a name without a matching session is passed on with a null
    // object instead of failing the load.
    if (!session.empty()) logical->SetSessionReference(FindByName(sessions, session), session);
    return logical;
  }

  std::filesystem::path file_;
};

// The declaration and the empty root of a store file.
pugi::xml_node StartDocument(pugi::xml_document& doc) {
  // The XML declaration has to come before the root element, so it is appended first.
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child(kRoot);
  root.append_attribute("formatVersion") = kFormatVersion;
  return root;
}

// ---- saving beside other processes ---------------------------------------------

std::string DocumentText(const pugi::xml_document& doc) {
  // This text is used for the baseline, for merging and for the file itself, so a change in layout
  // here reaches all three.
  std::ostringstream text;
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

// A new store file's permission bits: every user may read the store.
constexpr mode_t kNewStoreMode = 0644;

// Every save of a store file holds the lock file beside the file written (a
// symbolic link's target), so saves of several processes come one after the
// other. Whoever may read the store may lock it, as another user who saves
// it must: the lock file has the store's mode with write beside every read
// (a lock needs a writable open, and the file holds nothing).
class StoreFileLock {
 public:
  explicit StoreFileLock(const std::filesystem::path& file) {
    std::filesystem::path lock_file = vek::sys::FileWrittenThrough(file);
    // Adds to the file name instead of adding a path component: store.xml gives store.xml.lock in
    // the same folder.
    lock_file += ".lock";
    struct stat st {};
    // Keeps only the read bits of the store, or of a new store's mode when the file cannot be
    // examined. Shifting them right by one turns each into the write bit of the same class: 0644
    // gives 0444, then 0222, together 0666. A store with mode 0640 gives 0660, so users who cannot
    // read it get no access to the lock.
    const mode_t readers = (::stat(file.c_str(), &st) == 0 ? st.st_mode : kNewStoreMode) & 0444;
    const mode_t mode = readers | (readers >> 1);
    const auto timeout = vek::sys::DefaultLockTimeout();
    // The lock is held in an optional so that it can be created inside this try block, after its
    // path and mode are known. It is released when this object is destroyed.
    try {
      lock_.emplace(lock_file, timeout, mode);
    } catch (const std::system_error& e) {
      // A timeout means another process holds the lock, so it gets its own message with the
      // waiting time. Both messages can say that nothing was changed because the lock is taken
      // before the store file is touched.
      if (e.code() == std::errc::timed_out)
        Fail(E_IVICONFIG_WRITE_FAILED,
             u"The configuration store file " + Quoted(PathText(file)) + u" is being saved by another process (" +
                 Quoted(PathText(lock_file)) + u" stayed locked for " +
                 vek::com::Utf8ToUtf16(std::to_string(timeout.count())) + u" ms); nothing was changed.");
      Fail(E_IVICONFIG_WRITE_FAILED, u"The configuration store file " + Quoted(PathText(file)) +
                                         u" could not be locked: " + vek::com::Utf8ToUtf16(e.what()) +
                                         u"; nothing was changed.");
    }
  }

 private:
  std::optional<vek::sys::FileLock> lock_;
};

}  // namespace


StoreContent ReadStoreFile(const std::filesystem::path& file) {
  std::string data;
  // Reports trouble as an errno value, not an exception, so each case below can choose its own
  // outcome.
  const int error = vek::sys::ReadWholeFile(file, data, kMaxFileSize);
  // A store that does not exist yet counts as an empty one, not as an error. Loading such a path
  // therefore empties the collections of the store object.
  if (error == ENOENT) return {};
  if (error == EFBIG)
    Fail(E_IVICONFIG_CORRUPT_FILE, u"The configuration store file " + Quoted(PathText(file)) +
                                       u" is damaged: it is too large to be a store. " + RepairText(file));
  if (error != 0)
    Fail(E_IVICONFIG_READ_FAILED, u"The configuration store file " + Quoted(PathText(file)) + u" could not be read: " +
                                      vek::com::Utf8ToUtf16(std::generic_category().message(error)) + u".");
  // The parser would cut a name at a reference to U+0000, and the next save
  // would write it so: refused, as a damaged file.
  std::size_t offset = 0;
  std::string what;
  // Runs on the raw bytes before parsing, so the offset in the message is a position in the file
  // itself.
  if (vek::text::FindUnreadableXmlText(data, offset, what))
    Fail(E_IVICONFIG_CORRUPT_FILE, u"The configuration store file " + Quoted(PathText(file)) + u" is damaged: " +
                                       vek::com::Utf8ToUtf16(what + " at byte " + std::to_string(offset)) + u". " +
                                       RepairText(file));
  return Reader(file).Read(data);
}

// Puts the lists in a fixed order and writes each list element even when it is empty. Unchanged
// content thus gives the same text each time, which a comparison with a baseline relies on. The
// entries keep the order of the vectors.
std::string StoreText(const StoreContent& content) {
  pugi::xml_document doc;
  pugi::xml_node root = StartDocument(doc);

  pugi::xml_node apis = root.append_child("PublishedAPIs");
  for (const auto& api : content.published_apis) WritePublishedApi(apis, api.Get());
  pugi::xml_node modules = root.append_child("SoftwareModules");
  for (const auto& module : content.software_modules) WriteSoftwareModule(modules, module.Get());
  pugi::xml_node assets = root.append_child("HardwareAssets");
  for (const auto& asset : content.hardware_assets) WriteHardwareAsset(assets, asset.Get());
  pugi::xml_node sessions = root.append_child("Sessions");
  for (const auto& session : content.sessions) WriteSession(sessions, session.Get());
  pugi::xml_node logical_names = root.append_child("LogicalNames");
  for (const auto& logical : content.logical_names) WriteLogicalName(logical_names, logical.Get());
  return DocumentText(doc);
}

void WriteStoreText(const std::filesystem::path& file, const std::string* base, const std::string& ours) {
  // Must come before the read below and last until the file is replaced. Locked any later, a save
  // by another process could land between the two and be overwritten.
  StoreFileLock lock(file);
  std::string text = ours;
  if (base) {
    // What others saved since this content was loaded stays; this content's
    // own changes since then go over it.
    // Missing, unreadable or too large: nothing to keep (the write below tells
    // why, if it fails too).
    std::string disk;
    if (vek::sys::ReadWholeFile(file, disk, kMaxFileSize) == 0) {
      std::string conflict;
      // There are three outcomes: a merged text is written, a named conflict stops the save before
      // the file is changed, and if there is neither, this content's own text is written as it is.
      if (std::optional<std::string> merged = MergeStoreTexts(*base, ours, disk, &conflict))
        text = std::move(*merged);
      else if (!conflict.empty())
        Fail(E_IVICONFIG_DUPLICATE_NAME, u"The configuration store file " + Quoted(PathText(file)) +
                                             u" got a " + vek::com::Utf8ToUtf16(conflict) +
                                             u" from another process since it was loaded; nothing was changed.");
    }
  }
  try {
    vek::sys::ReplaceFile(file, text, kNewStoreMode);  // a folder that could not be synced still saved
  } catch (const std::system_error& e) {
    // Callers see the same error code for a failed write as for a failed lock; the message tells
    // them apart.
    Fail(E_IVICONFIG_WRITE_FAILED, u"The configuration store file " + Quoted(PathText(file)) +
                                       u" could not be written: " + vek::com::Utf8ToUtf16(e.what()) + u".");
  }
}

void WriteStoreFile(const std::filesystem::path& file, const StoreContent& content) {
  // Without a baseline there is no merge: what the file held is replaced as a whole, though still
  // under the lock.
  WriteStoreText(file, nullptr, StoreText(content));
}

}  // namespace vek::ivi
