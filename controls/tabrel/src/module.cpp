// The module's entry points: class objects of the control and its page, and
// their registration under HKEY_CLASSES_ROOT.
#include <string>

#include "com/registration.h"
#include "com/server.h"
#include "prop_page.h"
#include "registry/registry.h"
#include "tabrel/tabrel.h"
#include "tabrel_ctrl.h"

VEK_DEFINE_COM_MODULE()

namespace {

using vek::com::GuidToWString;

constexpr std::u16string_view kCtrlDescription = u"TabrelCtrl Class";
constexpr std::u16string_view kPageDescription = u"PropPage Class";
constexpr std::u16string_view kTypeLibHelp = u"Tabrel ActiveX Control module, version 1.0";
// The framework's default status bits plus "invisible at run time".
constexpr std::u16string_view kMiscStatus = u"132497";

const vek::com::ClassEntry kClasses[] = {
    {CLSID_TabrelCtrl, &vek::com::CreateObject<vek::tabrel::CTabrelCtrl>},
    {CLSID_PropPage, &vek::com::CreateObject<vek::tabrel::CPropPage>},
};

void ModuleAnchor() {}

std::string ModulePath() { return vek::com::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor)); }

// Creates HKCR\path and sets its value `name` (null: the default value).
HRESULT WriteString(const std::u16string& path, const char16_t* name, std::u16string_view text) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) {
    const std::u16string value(text);
    rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }
  return HResultFromWin32(rc);
}

HRESULT DeleteTree(const std::u16string& path) {
  LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HResultFromWin32(rc);
}

vek::com::ClassRegistration CtrlRegistration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_TabrelCtrl;
  reg.description = std::u16string(kCtrlDescription);
  reg.progid = kTabrelProgIdVersioned;
  reg.version_independent_progid = kTabrelProgId;
  reg.threading_model = u"Apartment";
  reg.module_path = ModulePath();
  return reg;
}

// The page's version-independent ProgID carries CurVer only, so it is written here.
vek::com::ClassRegistration PageRegistration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_PropPage;
  reg.description = std::u16string(kPageDescription);
  reg.progid = kTabrelPageProgIdVersioned;
  reg.threading_model = u"Apartment";
  reg.module_path = ModulePath();
  return reg;
}

HRESULT RegisterCtrl() {
  if (HRESULT hr = vek::com::RegisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  const std::u16string base = u"CLSID\\" + GuidToWString(CLSID_TabrelCtrl);
  const std::u16string module = vek::com::Utf8ToUtf16(ModulePath());
  const struct {
    std::u16string path;
    const char16_t* name;
    std::u16string value;
  } entries[] = {
      {base + u"\\Programmable", nullptr, u""},
      {base + u"\\Control", nullptr, u""},
      {base + u"\\Insertable", nullptr, u""},
      {base + u"\\ToolboxBitmap32", nullptr, module + u", 1"},
      {base + u"\\MiscStatus", nullptr, u"0"},
      {base + u"\\MiscStatus\\1", nullptr, std::u16string(kMiscStatus)},
      {base + u"\\TypeLib", nullptr, GuidToWString(LIBID_TABRELLib)},
      {base + u"\\Version", nullptr, u"1.0"},
  };
  for (const auto& e : entries)
    if (HRESULT hr = WriteString(e.path, e.name, e.value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT RegisterPage() {
  if (HRESULT hr = vek::com::RegisterClassEntry(PageRegistration()); FAILED(hr)) return hr;
  const std::u16string vi(kTabrelPageProgId);
  if (HRESULT hr = WriteString(u"CLSID\\" + GuidToWString(CLSID_PropPage) + u"\\Programmable", nullptr, u"");
      FAILED(hr))
    return hr;
  if (HRESULT hr = WriteString(vi, nullptr, kPageDescription); FAILED(hr)) return hr;
  return WriteString(vi + u"\\CurVer", nullptr, kTabrelPageProgIdVersioned);
}

std::u16string TypeLibKey() { return u"TypeLib\\" + GuidToWString(LIBID_TABRELLib); }

}  // namespace

extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return vek::com::GetClassObjectFromTable(kClasses, clsid, riid, object);
}

extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return vek::com::CanUnloadModule(); }

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  if (HRESULT hr = WriteString(TypeLibKey() + u"\\1.0", nullptr, kTypeLibHelp); FAILED(hr)) return hr;
  if (HRESULT hr = RegisterCtrl(); FAILED(hr)) return hr;
  return RegisterPage();
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  if (HRESULT hr = vek::com::UnregisterClassEntry(CtrlRegistration()); FAILED(hr)) return hr;
  if (HRESULT hr = vek::com::UnregisterClassEntry(PageRegistration()); FAILED(hr)) return hr;
  if (HRESULT hr = DeleteTree(std::u16string(kTabrelPageProgId)); FAILED(hr)) return hr;
  return DeleteTree(TypeLibKey());
}
