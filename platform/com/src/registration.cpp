/*
 * Writes and removes the registry entries by which a class is found. Registration links both ways:
 * the class id's key names its module and ProgIDs, and each ProgID's key names the class id.
 * Registry failures leave through RegistryError, which adds the registry's own explanation when
 * there is one.
 */
#include "com/registration.h"

#include <dlfcn.h>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "registry/failure.h"
#include "registry/registry.h"

namespace vek::com {
namespace {

// Creates HKCR\path and sets its value `name` (null: default) to text with its NUL.
LONG SetString(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size is in bytes and includes the NUL: a text of 3 characters is stored as 8 bytes.
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  // Closed whether or not the value was set; the result returned is that of the set.
  RegCloseKey(key);
  return rc;
}

}  // namespace

HRESULT RegistryError(LONG rc) {
  if (rc == ERROR_SUCCESS) return S_OK;
  const HRESULT hr = HResultFromWin32(rc);
  const std::string why = registry::LastFailure(rc);
  return why.empty() ? hr : SetError(hr, GUID{}, u"Registry", Utf8ToUtf16(why));
}

HRESULT RegisterClassEntry(const ClassRegistration& reg) {
  const std::u16string clsid = GuidToWString(reg.clsid);
  const std::u16string base = u"CLSID\\" + clsid;
  // Each step runs only if the one before succeeded, so `rc` is the first failure. Keys written up
  // to then stay.
  LONG rc = SetString(base, nullptr, reg.description);
  if (rc == ERROR_SUCCESS) rc = SetString(base + u"\\InprocServer32", nullptr, Utf8ToUtf16(reg.module_path));
  if (rc == ERROR_SUCCESS)
    rc = SetString(base + u"\\InprocServer32", u"ThreadingModel", reg.threading_model);
  if (rc == ERROR_SUCCESS && !reg.progid.empty()) {
    rc = SetString(base + u"\\ProgID", nullptr, reg.progid);
    if (rc == ERROR_SUCCESS) rc = SetString(reg.progid, nullptr, reg.description);
    if (rc == ERROR_SUCCESS) rc = SetString(reg.progid + u"\\CLSID", nullptr, clsid);
  }
  if (rc == ERROR_SUCCESS && !reg.version_independent_progid.empty()) {
    const auto& vi = reg.version_independent_progid;
    rc = SetString(base + u"\\VersionIndependentProgID", nullptr, vi);
    if (rc == ERROR_SUCCESS) rc = SetString(vi, nullptr, reg.description);
    if (rc == ERROR_SUCCESS) rc = SetString(vi + u"\\CLSID", nullptr, clsid);
    // CurVer leads from the version-independent name to the versioned one. It is left out when
    // both are equal, as the name would point to itself.
    if (rc == ERROR_SUCCESS && !reg.progid.empty() && reg.progid != vi)
      rc = SetString(vi + u"\\CurVer", nullptr, reg.progid);
  }
  return RegistryError(rc);
}

HRESULT UnregisterClassEntry(const ClassRegistration& reg) {
  const std::u16string clsid = GuidToWString(reg.clsid);
  for (const std::u16string& path :
       {u"CLSID\\" + clsid, reg.progid, reg.version_independent_progid}) {
    // An unused ProgID is empty and names no key of its own; as a path it would stand for
    // HKEY_CLASSES_ROOT itself.
    if (path.empty()) continue;
    LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
    // A key that is already gone counts as removed, so unregistering twice succeeds.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return RegistryError(rc);
  }
  return S_OK;
}

// Gives the file of the loaded module that contains `address`, for instance that of one of its own
// functions; empty when no module contains it.
std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace vek::com
