#include "registration.h"

#include <cstdio>
#include <memory>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "com/registration.h"
#include "com/server.h"
#include "com/variant.h"
#include "ivi/iviconfig.h"

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::Variant;

namespace quvek {
namespace {

constexpr std::u16string_view kModuleName = u"quvek";
constexpr std::u16string_view kModuleDescription = u"Quelmor VEK-6T Electronic Load";
constexpr std::u16string_view kModuleModels =
    u"VEK126T,VEK256T,VEK756T,VEK126TA,VEK506TA,VEK118T,VEK228T,VEK448T,VEK748T,VEK118TK,VEK228TK,VEK448TK,"
    u"VEK748TK";
constexpr std::u16string_view kChannelName = u"CH";
constexpr std::u16string_view kChannelCapability = u"Channel";
constexpr std::u16string_view kChannelRange = u"Range";
constexpr LONG kFirstChannel = 0;
constexpr LONG kLastChannel = 15;
constexpr std::u16string_view kApiName = u"IviDriver";
constexpr std::u16string_view kApiType = u"IVI-C";
constexpr LONG kApiMajor = 1;
constexpr LONG kApiMinor = 0;
constexpr const char* kStoreFailure = "IviConfigServer.DLL is not properly installed or an older version.";

#define RETURN_IF_FAILED(expr)   \
  do {                           \
    const HRESULT hr_ = (expr);  \
    if (FAILED(hr_)) return hr_; \
  } while (0)

template <class I>
HRESULT Create(REFCLSID clsid, ComPtr<I>& out) {
  return vek::com::CreateInstance(clsid, std::addressof(out), CLSCTX_INPROC_SERVER);
}

HRESULT RemoveModule(IIviConfigStore* store) {
  ComPtr<IIviSoftwareModules> modules;
  RETURN_IF_FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()));
  const HRESULT hr = modules->Remove(Variant::String(kModuleName));
  return hr == E_IVICONFIG_NOT_FOUND ? S_OK : hr;
}

// The published API of this name, version and type in the list; null when none.
// The driver publishes an "IviDriver" 1.0 of type "IVI-COM" in the same list.
HRESULT FindPublishedApi(IIviPublishedAPIs* apis, ComPtr<IIviPublishedAPI>& found) {
  found = nullptr;
  LONG count = 0;
  RETURN_IF_FAILED(apis->get_Count(&count));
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
    if (name.View() == kApiName && type.View() == kApiType && major == kApiMajor && minor == kApiMinor) {
      found = std::move(api);
      return S_OK;
    }
  }
  return S_OK;
}

HRESULT AddPublishedApi(IIviConfigStore* store, IIviSoftwareModule* module) {
  ComPtr<IIviPublishedAPIs> storeApis;
  RETURN_IF_FAILED(store->get_PublishedAPIs(storeApis.ReleaseAndGetAddressOf()));
  ComPtr<IIviPublishedAPI> api;
  RETURN_IF_FAILED(FindPublishedApi(storeApis.Get(), api));
  if (!api) {
    RETURN_IF_FAILED(Create(CLSID_IviPublishedAPI, api));
    RETURN_IF_FAILED(api->put_Name(Bstr(kApiName)));
    RETURN_IF_FAILED(api->put_MajorVersion(kApiMajor));
    RETURN_IF_FAILED(api->put_MinorVersion(kApiMinor));
    RETURN_IF_FAILED(api->put_Type(Bstr(kApiType)));
    RETURN_IF_FAILED(storeApis->Add(api.Get()));
  }
  ComPtr<IIviPublishedAPIs> moduleApis;
  RETURN_IF_FAILED(module->get_PublishedAPIs(moduleApis.ReleaseAndGetAddressOf()));
  ComPtr<IIviPublishedAPI> listed;
  RETURN_IF_FAILED(FindPublishedApi(moduleApis.Get(), listed));
  return listed ? S_OK : moduleApis->Add(api.Get());
}

HRESULT AddModule(IIviConfigStore* store, const std::string& modulePath) {
  ComPtr<IIviSoftwareModule> module;
  RETURN_IF_FAILED(Create(CLSID_IviSoftwareModule, module));
  RETURN_IF_FAILED(module->put_Name(Bstr(kModuleName)));
  RETURN_IF_FAILED(module->put_Description(Bstr(kModuleDescription)));
  RETURN_IF_FAILED(module->put_Prefix(Bstr(kModuleName)));
  RETURN_IF_FAILED(module->put_ProgID(Bstr(u"")));  // an IVI-C module has none
  RETURN_IF_FAILED(module->put_ModulePath64(Bstr::FromUtf8(modulePath)));
  RETURN_IF_FAILED(module->put_SupportedInstrumentModels(Bstr(kModuleModels)));

  ComPtr<IIviPhysicalName> channel;
  RETURN_IF_FAILED(Create(CLSID_IviPhysicalName, channel));
  RETURN_IF_FAILED(channel->put_Name(Bstr(kChannelName)));
  RETURN_IF_FAILED(channel->put_RCName(Bstr(kChannelCapability)));
  ComPtr<IIviPhysicalRange> range;
  RETURN_IF_FAILED(Create(CLSID_IviPhysicalRange, range));
  RETURN_IF_FAILED(range->put_Name(Bstr(kChannelRange)));
  RETURN_IF_FAILED(range->put_Min(kFirstChannel));
  RETURN_IF_FAILED(range->put_Max(kLastChannel));
  ComPtr<IIviPhysicalRanges> ranges;
  RETURN_IF_FAILED(channel->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(ranges->Add(range.Get()));
  ComPtr<IIviPhysicalNames> names;
  RETURN_IF_FAILED(module->get_PhysicalNames(names.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(names->Add(channel.Get()));

  ComPtr<IIviSoftwareModules> modules;
  RETURN_IF_FAILED(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()));
  RETURN_IF_FAILED(modules->Add(module.Get()));
  return AddPublishedApi(store, module.Get());
}

HRESULT UpdateStore(bool registerModule, const std::string& modulePath) {
  ComPtr<IIviConfigStore> store;
  RETURN_IF_FAILED(Create(CLSID_IviConfigStore, store));
  Bstr location;
  RETURN_IF_FAILED(store->get_MasterLocation(location.GetAddressOf()));
  RETURN_IF_FAILED(store->Deserialize(location));
  // A registration replaces the module as a whole; nothing is merged.
  RETURN_IF_FAILED(RemoveModule(store.Get()));
  if (registerModule) RETURN_IF_FAILED(AddModule(store.Get(), modulePath));
  return store->Serialize(location);
}

void ModuleAnchor() {}

HRESULT Register(bool registerModule) {
  const HRESULT hr = RegisterWithConfigStore(registerModule, vek::com::ModulePathOf(
                                                                 reinterpret_cast<const void*>(&ModuleAnchor)));
  if (FAILED(hr)) {
    std::fprintf(stderr, "quvek_64 registration: %s (0x%08X)\n", kStoreFailure, static_cast<unsigned>(hr));
  }
  return hr;
}

}  // namespace

HRESULT RegisterWithConfigStore(bool registerModule, const std::string& modulePath) {
  // Callers need not have COM running on this thread.
  struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~ComScope() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com;
  return UpdateStore(registerModule, modulePath);
}

}  // namespace quvek

extern "C" VEK_EXPORT HRESULT DllRegisterServer() { return quvek::Register(true); }

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() { return quvek::Register(false); }
