/*
 * Writes and deletes keys under HKEY_CLASSES_ROOT, reporting results as HRESULTs, and prepares the
 * class entry and path a module registers itself with.
 */
#include "ctlcommon/module_registry.h"

#include "registry/registry.h"

namespace vek::ctlcommon {
namespace {

// Linked into each control module, so its address lies in that module.
void ModuleAnchor() {}

}  // namespace

std::string ThisModulePath() { return com::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

HRESULT WriteClassesString(const std::u16string& path, const char16_t* name,
                           std::u16string_view text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    // The view need not end in a null, but REG_SZ data includes one, so the copy supplies it and
    // the byte count covers it: "1.0" is stored as (3 + 1) * 2 = 8 bytes.
    const std::u16string value(text);
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  return HResultFromWin32(rc);
}

HRESULT WriteClassesDefaults(
    std::initializer_list<std::pair<std::u16string, std::u16string>> entries) {
  // Entries are written in list order, and those written before a failure stay in place.
  for (const auto& [path, value] : entries)
    if (HRESULT hr = WriteClassesString(path, nullptr, value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT DeleteClassesTree(const std::u16string& path) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  // A missing key counts as success from either call, so deleting twice works, as does a tree call
  // that already took the key itself.
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HResultFromWin32(rc);
}

com::ClassRegistration ApartmentClass(const CLSID& clsid, std::u16string_view description,
                                      std::u16string_view progid, std::string module_path) {
  com::ClassRegistration reg;
  reg.clsid = clsid;
  reg.description = std::u16string(description);
  reg.progid = progid;
  reg.threading_model = u"Apartment";
  reg.module_path = std::move(module_path);
  return reg;
}

}  // namespace vek::ctlcommon
