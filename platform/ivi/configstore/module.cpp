// Entry points of the configuration store's component module: the store and
// every item class, each creatable by class id and by ProgID.
#include "com/registration.h"
#include "items.h"
#include "store.h"

VEK_DEFINE_COM_MODULE()

namespace {

using namespace vek::ivi;

// Pairs what creating a class needs with what registering it needs, so that one row added to the
// table below covers both.
struct ClassInfo {
  vek::com::ClassEntry entry;
  const char16_t* name;  // ProgIDs are IviConfigServer.<name> and IviConfigServer.<name>.1
};

const ClassInfo kClassInfo[] = {
    {{CLSID_IviConfigStore, &vek::com::CreateObject<ConfigStore>}, u"IviConfigStore"},
    {{CLSID_IviSoftwareModule, &vek::com::CreateObject<SoftwareModule>}, u"IviSoftwareModule"},
    {{CLSID_IviPhysicalName, &vek::com::CreateObject<PhysicalName>}, u"IviPhysicalName"},
    {{CLSID_IviPhysicalRange, &vek::com::CreateObject<PhysicalRange>}, u"IviPhysicalRange"},
    {{CLSID_IviPublishedAPI, &vek::com::CreateObject<PublishedApi>}, u"IviPublishedAPI"},
    {{CLSID_IviHardwareAsset, &vek::com::CreateObject<HardwareAsset>}, u"IviHardwareAsset"},
    {{CLSID_IviSession, &vek::com::CreateObject<Session>}, u"IviSession"},
    {{CLSID_IviDriverSession, &vek::com::CreateObject<DriverSession>}, u"IviDriverSession"},
    {{CLSID_IviLogicalName, &vek::com::CreateObject<LogicalName>}, u"IviLogicalName"},
    {{CLSID_IviVirtualName, &vek::com::CreateObject<VirtualName>}, u"IviVirtualName"},
    {{CLSID_IviVirtualRange, &vek::com::CreateObject<VirtualRange>}, u"IviVirtualRange"},
};

// The class-object macro is given plain ClassEntry values, so the entry of each row is copied out
// here. The array takes its size from kClassInfo, so the two tables cannot differ in length or
// order.
const auto kClasses = [] {
  std::array<vek::com::ClassEntry, std::size(kClassInfo)> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = kClassInfo[i].entry;
  return table;
}();

// Derives the registry texts from the row's name alone: IviSession gives the description
// "IviSession Class", the version-independent ProgID IviConfigServer.IviSession and the ProgID
// IviConfigServer.IviSession.1.
vek::com::ClassRegistration Registration(const ClassInfo& info) {
  vek::com::ClassRegistration reg;
  reg.clsid = info.entry.clsid;
  reg.description = std::u16string(info.name) + u" Class";
  reg.version_independent_progid = u"IviConfigServer." + std::u16string(info.name);
  reg.progid = reg.version_independent_progid + u".1";
  reg.threading_model = u"Both";
  // The function's own address serves as a point inside this module, from which its path is looked
  // up.
  reg.module_path = vek::com::ModulePathOf(reinterpret_cast<const void*>(&Registration));
  return reg;
}

}  // namespace

VEK_DEFINE_CLASS_OBJECTS(kClasses)

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  // Building the texts can throw, and an exception must not leave a C entry point, so it becomes a
  // failure code.
  try {
    for (const ClassInfo& info : kClassInfo) {
      HRESULT hr = vek::com::RegisterClassEntry(Registration(info));
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  try {
    HRESULT result = S_OK;
    for (const ClassInfo& info : kClassInfo) {
      HRESULT hr = vek::com::UnregisterClassEntry(Registration(info));
      // Unlike registration, which returns at the first failure, this goes on to the remaining
      // classes and reports the last failure.
      if (FAILED(hr)) result = hr;
    }
    return result;
  } catch (...) {
    return SELFREG_E_CLASS;
  }
}
