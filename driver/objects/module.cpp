// The module's class objects: the root driver object is its only creatable class.
#include "com/server.h"
#include "objects/driver_root.h"

VEK_DEFINE_COM_MODULE()

namespace {
const vek::com::ClassEntry kClasses[] = {{CLSID_QuelmorVek, &vek::com::CreateObject<CQuelmorVek>}};
}  // namespace

extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return vek::com::GetClassObjectFromTable(kClasses, clsid, riid, object);
}

extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return vek::com::CanUnloadModule(); }
