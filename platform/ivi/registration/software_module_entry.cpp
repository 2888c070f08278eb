/*
 * Writes one described software module into the IVI master configuration store, or takes it out,
 * through the store's COM objects. An update loads the master file into a store object, removes
 * the module of the same name, adds the new one when registering, and serializes the result to the
 * same location. The helpers pass the first failing HRESULT straight up, so a failed step returns
 * before anything is serialized.
 */
#include "ivi/software_module_entry.h"

#include <memory>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "com/hresult.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"

namespace vek::ivi {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

template <class I>
HRESULT Create(REFCLSID clsid, ComPtr<I>& out) {
  return vek::com::CreateInstance(clsid, std::addressof(out), CLSCTX_INPROC_SERVER);
}

// Removing a module that is not listed counts as success, so a first registration and a repeated
// removal both go through; other failures are passed on.
HRESULT RemoveModule(IIviConfigStore* store, std::u16string_view name) {
  ComPtr<IIviSoftwareModules> modules;
  RETURN_IF_FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()));
  const HRESULT hr = modules->Remove(Variant::String(name));
  return hr == E_IVICONFIG_NOT_FOUND ? S_OK : hr;
}

// The published API of this name, version and type in the list; null when
// none. The name alone is not enough: one "IviDriver" 1.0 may be listed once
// per type.
HRESULT FindPublishedApi(IIviPublishedAPIs* apis, const PublishedApiEntry& wanted, ComPtr<IIviPublishedAPI>& found) {
  // Cleared first, so callers can tell "no match" (S_OK with null) from a hit (S_OK with a
  // pointer).
  found = nullptr;
  LONG count = 0;
  RETURN_IF_FAILED(apis->get_Count(&count));
  // The collection is indexed from 1, so the last item is count itself.
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IIviPublishedAPI> api;
    RETURN_IF_FAILED(apis->get_Item(Variant::Long(i), api.ReleaseAndGetAddressOf()));
    Bstr name;
    Bstr type;
    LONG major = 0;
    LONG minor = 0;
    RETURN_IF_FAILED(api->get_Name(name.GetAddressOf()));
    RETURN_IF_FAILED(api->get_Type(type.GetAddressOf()));
    RETURN_IF_FAILED(api->get_MajorVersion(&major));
    RETURN_IF_FAILED(api->get_MinorVersion(&minor));
    // All four fields must agree: a listed 1.1 does not satisfy a wanted 1.0, and the scan goes
    // on.
    if (name.View() == wanted.name && type.View() == wanted.type && major == wanted.majorVersion &&
        minor == wanted.minorVersion) {
      found = std::move(api);
      return S_OK;
    }
  }
  return S_OK;
}

// Makes sure the API is in the store's global list, then references that same object from the
// module. After the first step api is non-null, either found or newly created.
HRESULT AddPublishedApi(IIviConfigStore* store, IIviSoftwareModule* module, const PublishedApiEntry& entry) {
  ComPtr<IIviPublishedAPIs> storeApis;
  RETURN_IF_FAILED(store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf()));
  ComPtr<IIviPublishedAPI> api;
  RETURN_IF_FAILED(FindPublishedApi(storeApis.Get(), entry, api));
  if (!api) {
    RETURN_IF_FAILED(Create(CLSID_IviPublishedAPI, api));
    RETURN_IF_FAILED(api->put_Name(Bstr(entry.name)));
    RETURN_IF_FAILED(api->put_MajorVersion(entry.majorVersion));
    RETURN_IF_FAILED(api->put_MinorVersion(entry.minorVersion));
    RETURN_IF_FAILED(api->put_Type(Bstr(entry.type)));
    RETURN_IF_FAILED(storeApis->Add(api.Get()));
  }
  ComPtr<IIviPublishedAPIs> moduleApis;
  RETURN_IF_FAILED(module->get_PublishedAPIs(moduleApis.ReleaseAndGetAddressOf()));
  ComPtr<IIviPublishedAPI> listed;
  RETURN_IF_FAILED(FindPublishedApi(moduleApis.Get(), entry, listed));
  // An API listed twice in the entry's table is referenced once, because the second pass finds the
  // first.
  return listed ? S_OK : moduleApis->Add(api.Get());
}

// Builds the physical name with its ranges before handing it to the module. An entry without
// ranges is added with none.
HRESULT AddPhysicalName(IIviSoftwareModule* module, const PhysicalNameEntry& entry) {
  ComPtr<IIviPhysicalName> physicalName;
  RETURN_IF_FAILED(Create(CLSID_IviPhysicalName, physicalName));
  RETURN_IF_FAILED(physicalName->put_Name(Bstr(entry.name)));
  RETURN_IF_FAILED(physicalName->put_RCName(Bstr(entry.repCapName)));
  ComPtr<IIviPhysicalRanges> ranges;
  RETURN_IF_FAILED(physicalName->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf()));
  for (const PhysicalRangeEntry& rangeEntry : entry.ranges) {
    ComPtr<IIviPhysicalRange> range;
    RETURN_IF_FAILED(Create(CLSID_IviPhysicalRange, range));
    RETURN_IF_FAILED(range->put_Name(Bstr(rangeEntry.name)));
    RETURN_IF_FAILED(range->put_Min(rangeEntry.min));
    RETURN_IF_FAILED(range->put_Max(rangeEntry.max));
    RETURN_IF_FAILED(ranges->Add(range.Get()));
  }
  ComPtr<IIviPhysicalNames> names;
  RETURN_IF_FAILED(module->get_PhysicalNames(names.ReleaseAndGetAddressOf()));
  return names->Add(physicalName.Get());
}

HRESULT AddModule(IIviConfigStore* store, const SoftwareModuleEntry& entry) {
  ComPtr<IIviSoftwareModule> module;
  RETURN_IF_FAILED(Create(CLSID_IviSoftwareModule, module));
  RETURN_IF_FAILED(module->put_Name(Bstr(entry.name)));
  RETURN_IF_FAILED(module->put_Description(Bstr(entry.description)));
  RETURN_IF_FAILED(module->put_Prefix(Bstr(entry.prefix)));
  RETURN_IF_FAILED(module->put_ProgID(Bstr(entry.progId)));
  // With no path the setter is not called at all, which differs from storing an empty path.
  if (entry.modulePath64) RETURN_IF_FAILED(module->put_ModulePath64(Bstr::FromUtf8(*entry.modulePath64)));
  RETURN_IF_FAILED(module->put_SupportedInstrumentModels(Bstr(entry.supportedInstrumentModels)));
  for (const PhysicalNameEntry& name : entry.physicalNames) RETURN_IF_FAILED(AddPhysicalName(module.Get(), name));

  ComPtr<IIviSoftwareModules> modules;
  RETURN_IF_FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(modules->Add(module.Get()));
  // By now the module is in the store's collection. A failure here still leaves the master file as
  // it was, because UpdateMasterStore returns before it serializes.
  for (const PublishedApiEntry& api : entry.publishedApis) RETURN_IF_FAILED(AddPublishedApi(store, module.Get(), api));
  return S_OK;
}

HRESULT UpdateMasterStore(const SoftwareModuleEntry& entry, bool registerModule) {
  ComPtr<IIviConfigStore> store;
  RETURN_IF_FAILED(Create(CLSID_IviConfigStore, store));
  Bstr location;
  RETURN_IF_FAILED(store->get_MasterLocation(location.GetAddressOf()));
  // Loads the existing contents first; serializing a store that had not been loaded would drop the
  // other modules' entries.
  RETURN_IF_FAILED(store->Deserialize(location));
  // A registration replaces the module as a whole; nothing is merged.
  RETURN_IF_FAILED(RemoveModule(store.Get(), entry.name));
  if (registerModule) RETURN_IF_FAILED(AddModule(store.Get(), entry));
  return store->Serialize(location);
}

}  // namespace

HRESULT UpdateSoftwareModule(const SoftwareModuleEntry& entry, bool registerModule) {
  // CoInitializeEx also succeeds with S_FALSE when the thread already has COM in this mode, and
  // that call must be balanced too. If the thread is in another apartment mode it fails, no
  // uninitialize is due, and the work goes on with the COM already running.
  struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~ComScope() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com;
  // The store pointers are locals of the call, so they are released before com's destructor can
  // shut COM down.
  return UpdateMasterStore(entry, registerModule);
}

}  // namespace vek::ivi
