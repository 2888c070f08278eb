#pragma once
// What a component module's DllRegisterServer writes for one in-process class,
// in place of a registrar script: HKCR\CLSID\{clsid} with InprocServer32 (the
// module's path and threading model), ProgID and VersionIndependentProgID, and
// HKCR\<ProgID>\CLSID, HKCR\<VersionIndependentProgID>\CLSID and CurVer.
#include <string>

#include "com/guid.h"
#include "com/hresult.h"
#include "sys/wintypes.h"

namespace vek::com {

struct ClassRegistration {
  CLSID clsid;
  std::u16string description;
  std::u16string progid;                  // e.g. u"Vendor.Class.1" (may be empty)
  std::u16string version_independent_progid;  // e.g. u"Vendor.Class" (may be empty)
  std::u16string threading_model = u"Both";
  std::string module_path;                // UTF-8 path of the .so
};

// Both set the thread's error object to the registry's reason when it fails.
HRESULT RegisterClassEntry(const ClassRegistration& reg);
// Removes the keys RegisterClassEntry writes; missing keys are not an error.
HRESULT UnregisterClassEntry(const ClassRegistration& reg);

// A registry error as an HRESULT, with the registry's words for it (which
// file, what is wrong, how to repair it) in the thread's error object.
HRESULT RegistryError(LONG rc);

// The path of the shared object that contains `address` (use the address of a
// function of the module).
std::string ModulePathOf(const void* address);

}  // namespace vek::com
