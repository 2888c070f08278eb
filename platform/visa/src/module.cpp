// The module's entry points: class object of the resource manager and its
// registration as "VISA.GlobalRM".
#include "com/registration.h"
#include "com/server.h"
#include "resource_manager.h"

VEK_DEFINE_COM_MODULE()

namespace {

// Maps each class ID to the function that creates its object; DllGetClassObject searches this
// table.
const vek::com::ClassEntry kClasses[] = {
    {CLSID_VisaGlobalRM, &vek::com::CreateObject<vek::visa::ResourceManager>}};

// Registering and unregistering both use this description, so they name the same class ID and
// program IDs.
vek::com::ClassRegistration Registration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_VisaGlobalRM;
  reg.description = u"VISA COM Global Resource Manager";
  reg.progid = u"VISA.GlobalRM.1";
  reg.version_independent_progid = kVisaGlobalRMProgId;
  // The function's own address lies inside this module, so the path is that of this module and not
  // of the program that loaded it.
  reg.module_path = vek::com::ModulePathOf(reinterpret_cast<const void*>(&Registration));
  return reg;
}

}  // namespace

extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return vek::com::GetClassObjectFromTable(kClasses, clsid, riid, object);
}
extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return vek::com::CanUnloadModule(); }
extern "C" VEK_EXPORT HRESULT DllRegisterServer() { return vek::com::RegisterClassEntry(Registration()); }
extern "C" VEK_EXPORT HRESULT DllUnregisterServer() { return vek::com::UnregisterClassEntry(Registration()); }
