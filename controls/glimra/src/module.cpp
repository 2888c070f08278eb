// The module's entry points: class objects of the control and its page, and
// their registration under HKEY_CLASSES_ROOT.
#include <string>

#include "com/registration.h"
#include "com/server.h"
#include "glimra/glimra.h"
#include "glimra_ctrl.h"
#include "prop_page.h"
#include "registry/registry.h"

VEK_DEFINE_COM_MODULE()

namespace {

using vek::com::GuidToWString;

constexpr std::u16string_view kCtrlTypeName = u"Glimra Control";
constexpr std::u16string_view kPageTypeName = u"Glimra Property Page";
constexpr std::u16string_view kTypeLibHelp = u"Glimra OLE Control module";
// Activate when visible, client site first, inside-out, no linking inside,
// recompose on resize.
constexpr std::u16string_view kMiscStatus = u"131473";

const vek::com::ClassEntry kClasses[] = {
    {CLSID_Glimra, &vek::com::CreateObject<vek::glimra::CGlimraCtrl>},
    {CLSID_GlimraPropPage, &vek::com::CreateObject<vek::glimra::CGlimraPropPage>},
};

void ModuleAnchor() {}

std::string ModulePath() { return vek::com::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

HRESULT WriteString(const std::u16string& path, std::u16string_view text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    const std::u16string value(text);
    rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  return HResultFromWin32(rc);
}

vek::com::ClassRegistration CtrlRegistration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_Glimra;
  reg.description = std::u16string(kCtrlTypeName);
  reg.progid = kGlimraProgId;
  reg.threading_model = u"Apartment";
  reg.module_path = ModulePath();
  return reg;
}

vek::com::ClassRegistration PageRegistration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_GlimraPropPage;
  reg.description = std::u16string(kPageTypeName);
  reg.progid = kGlimraPageProgId;
  reg.threading_model = u"Apartment";
  reg.module_path = ModulePath();
  return reg;
}

// Not insertable: no "Insertable" key.
HRESULT RegisterCtrl() {
  if (HRESULT hr = vek::com::RegisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  const std::u16string base = u"CLSID\\" + GuidToWString(CLSID_Glimra);
  const std::pair<std::u16string, std::u16string> entries[] = {
      {base + u"\\Control", u""},
      {base + u"\\ToolboxBitmap32", vek::com::Utf8ToUtf16(ModulePath()) + u", 1"},
      {base + u"\\MiscStatus", u"0"},
      {base + u"\\MiscStatus\\1", std::u16string(kMiscStatus)},
      {base + u"\\TypeLib", GuidToWString(LIBID_GLIMRALib)},
      {base + u"\\Version", u"1.0"},
  };
  for (const auto& [path, value] : entries)
    if (HRESULT hr = WriteString(path, value); FAILED(hr)) return hr;
  return S_OK;
}

std::u16string TypeLibKey() { return u"TypeLib\\" + GuidToWString(LIBID_GLIMRALib); }

}  // namespace

extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return vek::com::GetClassObjectFromTable(kClasses, clsid, riid, object);
}

extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return vek::com::CanUnloadModule(); }

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  if (FAILED(WriteString(TypeLibKey() + u"\\1.0", kTypeLibHelp))) return SELFREG_E_TYPELIB;
  if (FAILED(RegisterCtrl()) || FAILED(vek::com::RegisterClassEntry(PageRegistration())))
    return SELFREG_E_CLASS;
  return S_OK;
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  const std::u16string typelib = TypeLibKey();
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, typelib.c_str());
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, typelib.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return SELFREG_E_TYPELIB;
  if (FAILED(vek::com::UnregisterClassEntry(CtrlRegistration())) ||
      FAILED(vek::com::UnregisterClassEntry(PageRegistration())))
    return SELFREG_E_CLASS;
  return S_OK;
}
