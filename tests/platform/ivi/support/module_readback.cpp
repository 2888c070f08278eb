/*
 * Copies what the store's COM objects hold into plain records, so that tests can compare and print
 * them without the objects. ReadModule finds one module by name and goes down from it: to its
 * physical names, from each of those to its ranges, and to its published APIs. The store to read
 * can come from LoadMasterStore, which loads the file into a new object on each call, so a test
 * that has changed the registration calls it again. A text getter that fails gives an empty text
 * and an item that cannot be fetched is left out, so such failures show up in the test's own
 * comparison.
 */
#include "module_readback.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/variant.h"
#include "testsupport/state.h"

namespace vek::ivi::test {

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

namespace {

// A text property; empty when the call fails, so a failure shows as a mismatch.
template <class I>
std::string TextOf(I* object, HRESULT (I::*getter)(BSTR*)) {
  Bstr text;
  // Both arguments deduce I, so the getter has to be declared by the very interface the pointer
  // has.
  if (FAILED((object->*getter)(text.GetAddressOf()))) return {};
  return text.Utf8();
}

std::vector<PhysicalRangeRecord> RangesOf(IIviPhysicalName* name) {
  std::vector<PhysicalRangeRecord> records;
  ComPtr<IIviPhysicalRanges> ranges;
  LONG count = 0;
  // The order matters: ranges is only used once the first call has filled it. A failure of either
  // call looks the same as a name without ranges.
  if (FAILED(name->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf())) || FAILED(ranges->get_Count(&count)))
    return records;
  // Collections count from 1, so with a count of 2 the items are 1 and 2; starting at 0 would miss
  // the last one.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPhysicalRange> range;
    if (FAILED(ranges->get_Item(Variant::Long(i), range.ReleaseAndGetAddressOf()))) continue;
    PhysicalRangeRecord record;
    record.name = TextOf(range.Get(), &IIviPhysicalRange::get_Name);
    // The record starts with -1 in both bounds, which is what stays if a getter fails without
    // writing.
    range->get_Min(&record.min);
    range->get_Max(&record.max);
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<PhysicalNameRecord> PhysicalNamesOf(IIviSoftwareModule* module) {
  std::vector<PhysicalNameRecord> records;
  ComPtr<IIviPhysicalNames> names;
  LONG count = 0;
  if (FAILED(module->get_PhysicalNames(names.ReleaseAndGetAddressOf())) || FAILED(names->get_Count(&count)))
    return records;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPhysicalName> name;
    if (FAILED(names->get_Item(Variant::Long(i), name.ReleaseAndGetAddressOf()))) continue;
    // The values go in by position: name, repCapName, ranges. Swapping the two strings in the
    // struct would still compile and mix them up here.
    records.push_back({TextOf(name.Get(), &IIviPhysicalName::get_Name),
                       TextOf(name.Get(), &IIviPhysicalName::get_RCName), RangesOf(name.Get())});
  }
  return records;
}

}  // namespace

HRESULT CallModuleExport(const std::string& moduleFile, const char* name) {
  const std::string path = (vek::test::BuildLibDir() / moduleFile).string();
  // RTLD_NOW resolves the module's undefined functions here, so a missing one fails the load and
  // not the export's run.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  // The cast is unchecked: name must be an export that takes no arguments and returns an HRESULT.
  auto fn = reinterpret_cast<HRESULT (*)()>(dlsym(module, name));
  const HRESULT hr = fn ? fn() : E_FAIL;
  dlclose(module);
  return hr;
}

ComPtr<IIviConfigStore> LoadMasterStore() {
  ComPtr<IIviConfigStore> store;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this function
  // returns one.
  EXPECT_EQ(vek::com::CreateInstance(CLSID_IviConfigStore, &store), S_OK);
  Bstr location;
  store->get_MasterLocation(location.GetAddressOf());
  EXPECT_EQ(store->Deserialize(location), S_OK);
  return store;
}

int CountModules(IIviConfigStore* store, std::string_view name) {
  ComPtr<IIviSoftwareModules> modules;
  store->get_SoftwareModules(modules.ReleaseAndGetAddressOf());
  LONG count = 0;
  modules->get_Count(&count);
  int found = 0;
  // Goes through the whole list, since a lookup by name hands back one module and could not show
  // that it is there twice.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviSoftwareModule> module;
    Bstr moduleName;
    if (SUCCEEDED(modules->get_Item(Variant::Long(i), module.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(module->get_Name(moduleName.GetAddressOf())) && moduleName.Utf8() == name)
      ++found;
  }
  return found;
}

std::vector<PublishedApiRecord> PublishedApisOf(IIviPublishedAPIs* apis) {
  std::vector<PublishedApiRecord> records;
  LONG count = 0;
  if (FAILED(apis->get_Count(&count))) return records;
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPublishedAPI> api;
    if (FAILED(apis->get_Item(Variant::Long(i), api.ReleaseAndGetAddressOf()))) continue;
    PublishedApiRecord record;
    record.name = TextOf(api.Get(), &IIviPublishedAPI::get_Name);
    record.type = TextOf(api.Get(), &IIviPublishedAPI::get_Type);
    api->get_MajorVersion(&record.majorVersion);
    api->get_MinorVersion(&record.minorVersion);
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<PublishedApiRecord> StorePublishedApis(IIviConfigStore* store) {
  ComPtr<IIviPublishedAPIs> apis;
  if (FAILED(store->get_PublishedAPIs(apis.ReleaseAndGetAddressOf()))) return {};
  return PublishedApisOf(apis.Get());
}

std::optional<SoftwareModuleRecord> ReadModule(IIviConfigStore* store, std::u16string_view name) {
  ComPtr<IIviSoftwareModules> modules;
  ComPtr<IIviSoftwareModule> module;
  // A failure to get the collection gives nullopt too, just like a name that is not found.
  if (FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf())) ||
      FAILED(modules->get_Item(Variant::String(name), module.ReleaseAndGetAddressOf())))
    return std::nullopt;
  SoftwareModuleRecord record;
  record.name = TextOf(module.Get(), &IIviSoftwareModule::get_Name);
  record.description = TextOf(module.Get(), &IIviSoftwareModule::get_Description);
  record.prefix = TextOf(module.Get(), &IIviSoftwareModule::get_Prefix);
  record.progId = TextOf(module.Get(), &IIviSoftwareModule::get_ProgID);
  record.modulePath64 = TextOf(module.Get(), &IIviSoftwareModule::get_ModulePath64);
  record.supportedInstrumentModels = TextOf(module.Get(), &IIviSoftwareModule::get_SupportedInstrumentModels);
  record.physicalNames = PhysicalNamesOf(module.Get());
  ComPtr<IIviPublishedAPIs> apis;
  if (SUCCEEDED(module->get_PublishedAPIs(apis.ReleaseAndGetAddressOf())))
    record.publishedApis = PublishedApisOf(apis.Get());
  return record;
}

std::ostream& operator<<(std::ostream& out, const PublishedApiRecord& api) {
  return out << '{' << api.name << ' ' << api.type << ' ' << api.majorVersion << '.' << api.minorVersion << '}';
}

std::ostream& operator<<(std::ostream& out, const PhysicalRangeRecord& range) {
  return out << '{' << range.name << ' ' << range.min << ".." << range.max << '}';
}

std::ostream& operator<<(std::ostream& out, const PhysicalNameRecord& name) {
  // Ranges follow each other without a separator: two of them print as {Name Cap [{A 1..2}{B
  // 3..4}]}.
  out << '{' << name.name << ' ' << name.repCapName << " [";
  for (const PhysicalRangeRecord& range : name.ranges) out << range;
  return out << "]}";
}

}  // namespace vek::ivi::test
