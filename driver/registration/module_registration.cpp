// The module's self-registration: the COM class, the type library's help
// folder, the configuration store and the process-lock policies.
#include <cstdio>
#include <string>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/registration.h"
#include "com/server.h"
#include "ivi/ividriver.h"
#include "quelmorvek/quelmorvek.h"
#include "registration/config_store_registration.h"
#include "registry/registry.h"

namespace {

constexpr std::u16string_view kClassDescription = u"QuelmorVek Class";
constexpr std::u16string_view kTypeLibVersion = u"1.0";
constexpr std::u16string_view kTypeLibHelp = u"IVI QuelmorVek (Quelmor) 2.0.0 Type Library";
constexpr std::u16string_view kDriverCategory = u"{47ED5152-A398-11D4-BA58-000064657374}";
constexpr std::u16string_view kHelpSubFolder = u"Drivers\\QuelmorVek";
constexpr std::u16string_view kIviKey = u"Software\\IVI";
constexpr std::u16string_view kIviRootValue = u"IviStandardRootDir";
constexpr std::u16string_view kLockPoliciesKey = u"Software\\Quelmor\\IVI-COM\\QuelmorVek\\ProcessLockPolicies";
constexpr std::u16string_view kLockPolicy = u"VISALOCK";
constexpr const char16_t* kLockPolicyPrograms[] = {u"Trellan.exe", u"Cobbet.exe", u"QuelmorVekPanel.exe"};
constexpr const char* kStoreFailure = "IviConfigServer.DLL is not properly installed or an older version.";

void ModuleAnchor() {}

std::u16string LibId() { return vek::com::GuidToWString(LIBID_QuelmorVekLib); }
std::u16string TypeLibKey() { return u"TypeLib\\" + LibId(); }

vek::com::ClassRegistration Registration() {
  vek::com::ClassRegistration reg;
  reg.clsid = CLSID_QuelmorVek;
  reg.description = std::u16string(kClassDescription);
  reg.progid = kQuelmorVekProgIdVersioned;
  reg.version_independent_progid = kQuelmorVekProgId;
  reg.threading_model = u"Both";
  reg.module_path = vek::com::ModulePathOf(reinterpret_cast<const void*>(&ModuleAnchor));
  return reg;
}

HRESULT FromWin32(LONG status) { return vek::com::RegistryError(status); }

// Sets a key's string value (created when missing), stored with its NUL.
HRESULT WriteString(HKEY root, std::u16string_view path, const char16_t* name, std::u16string_view value) {
  HKEY key = nullptr;
  const std::u16string keyPath(path);
  LONG status = RegCreateKeyExW(root, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromWin32(status);
  const std::u16string data(value);
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return FromWin32(status);
}

// The IVI shared components' root folder with a trailing backslash; empty
// when it is not recorded.
std::u16string IviStandardRootDir() {
  HKEY key = nullptr;
  const std::u16string path(kIviKey);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  const std::u16string name(kIviRootValue);
  DWORD type = 0;
  DWORD size = 0;
  std::u16string value;
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0) {
    value.resize((size + 1) / sizeof(char16_t));
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
        ERROR_SUCCESS)
      value.clear();
    value.resize(std::min<std::size_t>(value.size(), size / sizeof(char16_t)));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
  }
  RegCloseKey(key);
  if (!value.empty() && value.back() != u'\\') value.push_back(u'\\');
  return value;
}

HRESULT RegisterComClass() {
  if (HRESULT hr = vek::com::RegisterClassEntry(Registration()); FAILED(hr)) return hr;
  const std::u16string classKey = u"CLSID\\" + vek::com::GuidToWString(CLSID_QuelmorVek);
  if (HRESULT hr = WriteString(HKEY_CLASSES_ROOT, classKey + u"\\Implemented Categories\\" + std::u16string(kDriverCategory),
                               nullptr, u"");
      FAILED(hr))
    return hr;
  if (HRESULT hr = WriteString(HKEY_CLASSES_ROOT, classKey + u"\\TypeLib", nullptr, LibId()); FAILED(hr)) return hr;
  const std::u16string libKey = TypeLibKey() + u"\\" + std::u16string(kTypeLibVersion);
  return WriteString(HKEY_CLASSES_ROOT, libKey, nullptr, kTypeLibHelp);
}

HRESULT UnregisterComClass() {
  if (HRESULT hr = vek::com::UnregisterClassEntry(Registration()); FAILED(hr)) return hr;
  const std::u16string libKey = TypeLibKey();
  const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, libKey.c_str());
  return status == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(status);
}

// Says what failed and, when the failure carries them, the words of the
// layer that failed (which file, what is wrong, how to repair it); the error
// object stays set for the caller.
void Report(const char* what, HRESULT hr) {
  const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
  const std::string why = record.present ? vek::com::Utf16ToUtf8(record.description) : std::string();
  std::fprintf(stderr, "QuelmorVek registration: %s (0x%08X)%s%s\n", what, static_cast<unsigned>(hr),
               why.empty() ? "" : ": ", why.c_str());
  if (record.present) vek::com::SetError(hr, record.guid, record.source, record.description);
}

// The store's absence is the cause only when its class is not registered;
// any other failure (a damaged store or registry) names itself.
const char* StoreFailure(HRESULT hr) {
  return hr == REGDB_E_CLASSNOTREG ? kStoreFailure : "the driver could not be entered in the IVI configuration store";
}

}  // namespace

extern "C" VEK_EXPORT HRESULT DllRegisterServer() {
  if (HRESULT hr = RegisterComClass(); FAILED(hr)) {
    Report("the COM class could not be registered", hr);
    return hr;
  }
  if (HRESULT hr = RegisterWithConfigStore(true); FAILED(hr)) {
    Report(StoreFailure(hr), hr);
    return hr;
  }
  // Without the IVI root folder there is no help folder to name (a relative
  // path would point wherever the reader happens to run).
  const std::u16string root = IviStandardRootDir();
  if (!root.empty()) {
    const std::u16string helpKey = TypeLibKey() + u"\\" + std::u16string(kTypeLibVersion) + u"\\HELPDIR";
    // The help folder is a convenience: without it the driver still works.
    if (HRESULT hr = WriteString(HKEY_CLASSES_ROOT, helpKey, nullptr, root + std::u16string(kHelpSubFolder));
        FAILED(hr))
      Report("the help folder could not be recorded", hr);
  }
  for (const char16_t* program : kLockPolicyPrograms) {
    if (HRESULT hr = WriteString(HKEY_LOCAL_MACHINE, kLockPoliciesKey, program, kLockPolicy); FAILED(hr)) {
      Report("the process-lock policies could not be written", hr);
      return hr;
    }
  }
  return S_OK;
}

extern "C" VEK_EXPORT HRESULT DllUnregisterServer() {
  if (HRESULT hr = UnregisterComClass(); FAILED(hr)) {
    Report("the COM class could not be unregistered", hr);
    return hr;
  }
  if (HRESULT hr = RegisterWithConfigStore(false); FAILED(hr)) {
    Report(StoreFailure(hr), hr);
    return hr;
  }
  return S_OK;
}
