/*
 * Turns a class id into a live object. The registry gives the path of the class's module, a
 * process-wide table loads that shared library once per path, the library's DllGetClassObject
 * gives a factory, and the factory creates the object. Each thread must first raise its own
 * initialisation count; the module table is shared by all threads under one mutex. Registry
 * lookups carry an error code beside their result, so that a failure to read can be told from a
 * class that is not registered. Conversions between ids, ProgIDs and text, and the task allocator
 * they use, sit beside this path.
 */
#include "com/activation.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "registry/failure.h"
#include "registry_text.h"
#include "sys/fork_guard.h"

namespace {

// Per thread, so initialising one thread does not let another one activate classes.
thread_local int t_init_count = 0;

constexpr HRESULT kModuleNotFound = static_cast<HRESULT>(0x8007007Eu);  // ERROR_MOD_NOT_FOUND

// In a table entry get_class_object is set, because Get refuses a module without it;
// can_unload_now may be null.
struct LoadedModule {
  void* handle = nullptr;
  PfnDllGetClassObject get_class_object = nullptr;
  PfnDllCanUnloadNow can_unload_now = nullptr;
};

// Keyed by the path text exactly as registered: two spellings of one file make two entries, each
// with its own open to give back.
class ModuleTable {
 public:
  // The loader runs outside the table's lock: a module's initialisers and
  // finalisers must not run under it, or fork() could wait for them.
  HRESULT Get(const std::string& path, LoadedModule* out) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = modules_.find(path); it != modules_.end()) {
        *out = it->second;
        return S_OK;
      }
    }
    // RTLD_NOW makes an unresolved symbol fail here, where it can be reported, instead of at a
    // later call. RTLD_LOCAL keeps the modules' equally named exports out of each other's symbol
    // lookup.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // The loader's words name the file and the cause (missing, a missing
      // library it needs, descriptors used up...).
      const char* why = dlerror();
      if (!why) return kModuleNotFound;
      return vek::com::SetError(kModuleNotFound, GUID{}, u"COM",
                                vek::com::Utf8ToUtf16(std::string("The module could not be loaded: ") + why));
    }
    LoadedModule m;
    m.handle = handle;
    m.get_class_object = reinterpret_cast<PfnDllGetClassObject>(dlsym(handle, "DllGetClassObject"));
    m.can_unload_now = reinterpret_cast<PfnDllCanUnloadNow>(dlsym(handle, "DllCanUnloadNow"));
    // Checked before the module enters the table, so callers of Get can use the pointer without
    // testing it.
    if (!m.get_class_object) {
      dlclose(handle);
      return CO_E_ERRORINDLL;
    }
    bool kept = false;
    {
      std::lock_guard lock(mutex_);
      // emplace leaves an existing entry alone, so `it` is the winner's entry either way and the
      // caller gets the handle that stays open.
      auto [it, inserted] = modules_.emplace(path, m);
      kept = inserted;
      *out = it->second;
    }
    // Another thread loaded it meanwhile: the loader counts opens, so this
    // one's is given back.
    if (!kept) dlclose(handle);
    return S_OK;
  }

  void FreeUnused() {
    std::vector<void*> unused;
    {
      std::lock_guard lock(mutex_);
      for (auto it = modules_.begin(); it != modules_.end();) {
        const LoadedModule& m = it->second;
        // A module without DllCanUnloadNow is never unloaded. The handle is copied out before
        // erase, which ends the life of `m`, and is closed only after the lock is released.
        if (m.can_unload_now && m.can_unload_now() == S_OK) {
          unused.push_back(m.handle);
          it = modules_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (void* handle : unused) dlclose(handle);
  }

  std::mutex& Mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::map<std::string, LoadedModule> modules_;
};

ModuleTable& Modules() {
  static auto* table = new ModuleTable;  // outlives static destruction: modules stay loaded
  return *table;
}

std::mutex& ModulesMutex() { return Modules().Mutex(); }
// A forked child creates objects too.
const vek::sys::LockForkGuard<&ModulesMutex> g_modules_fork_guard{vek::sys::ForkLock::kComModules};

std::u16string ClsidKey(REFCLSID clsid) { return u"CLSID\\" + vek::com::GuidToWString(clsid); }

// A class that cannot be looked up: a registry that cannot be read is said
// with its reason (in the error object), and "not registered" (`missing`) is
// said only once both hive files are found whole, since an index that lost
// its entries also finds nothing.
HRESULT LookupFailure(LONG error, HRESULT missing) {
  std::string why;
  // Both codes mean that the registry answered but had no usable entry. With sound hive files the
  // caller gets `missing`; if the check returns a reason, the result is ERROR_BADDB as an HRESULT,
  // with that reason as its description.
  if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND) {
    why = vek::registry::CheckHiveFiles();
    if (why.empty()) return missing;
    error = ERROR_BADDB;
  } else {
    why = vek::registry::LastFailure(error);
  }
  const HRESULT hr = HResultFromWin32(error);
  if (why.empty()) return hr;
  return vek::com::SetError(hr, GUID{}, u"Registry", vek::com::Utf8ToUtf16(why));
}

// Module paths by class id.
std::optional<std::string> ServerPath(REFCLSID clsid, LONG* error) {
  // An empty path counts as no server. `error` then still says ERROR_SUCCESS, which LookupFailure
  // treats like an absent key.
  auto path = vek::com::detail::ReadRegString(HKEY_CLASSES_ROOT, ClsidKey(clsid) + u"\\InprocServer32", nullptr, error);
  if (!path || path->empty()) return std::nullopt;
  return vek::com::Utf16ToUtf8(*path);
}

// The class a ProgID names, through CurVer.
std::optional<CLSID> ClassOfProgId(const std::u16string& progid, LONG* error) {
  std::u16string name = progid;
  // A version-independent ProgID names its current version in CurVer.
  for (int depth = 0; depth < 8; ++depth) {
    // The limit of eight steps ends a chain that loops, such as A to B and back to A; a name that
    // points to itself stops at once.
    auto next = vek::com::detail::ReadRegString(HKEY_CLASSES_ROOT, name + u"\\CurVer", nullptr, error);
    if (*error != ERROR_SUCCESS && *error != ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (!next || next->empty() || *next == name) break;
    name = *next;
  }
  auto text = vek::com::detail::ReadRegString(HKEY_CLASSES_ROOT, name + u"\\CLSID", nullptr, error);
  // If the current version has no CLSID, the ProgID first asked for is tried. After a real
  // registry error this is skipped, so that `error` still holds that failure for LookupFailure.
  if (!text && name != progid && (*error == ERROR_SUCCESS || *error == ERROR_FILE_NOT_FOUND))
    text = vek::com::detail::ReadRegString(HKEY_CLASSES_ROOT, progid + u"\\CLSID", nullptr, error);
  if (!text) return std::nullopt;
  return vek::com::TryParseGuid(vek::com::Utf16ToUtf8(*text));
}

}  // namespace

// The first call on a thread gives S_OK and nested ones S_FALSE, which is also a success. Two
// calls therefore need two CoUninitialize calls before the count is back at 0.
HRESULT CoInitializeEx(void*, DWORD) { return t_init_count++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // A surplus call is ignored; a count of -1 would pass the zero test in CoGetClassObject.
  if (t_init_count > 0) --t_init_count;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (t_init_count == 0) return CO_E_NOTINITIALIZED;
  // Only in-process servers can be activated; a request for other contexts alone ends here, before
  // the registry is read.
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  LONG error = ERROR_SUCCESS;
  auto path = ServerPath(clsid, &error);
  if (!path) return LookupFailure(error, REGDB_E_CLASSNOTREG);
  LoadedModule module;
  HRESULT hr = Modules().Get(*path, &module);
  if (FAILED(hr)) return hr;
  return module.get_class_object(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  vek::com::ComPtr<IClassFactory> factory;
  // `*object` is already null, so a failure leaves the caller with null. The factory is held only
  // for this call.
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IidOf<IClassFactory>(),
                                reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, riid, object);
}

HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  auto g = vek::com::TryParseGuid(vek::com::Utf16ToUtf8(text));
  // 38 is the braced form: 32 digits, 4 hyphens and 2 braces. The length test refuses other
  // spellings, and `*clsid` is left as it was on failure.
  if (!g || std::char_traits<char16_t>::length(text) != 38) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCWSTR progid, CLSID* clsid) {
  if (!progid || !clsid) return E_INVALIDARG;
  std::u16string name = progid;
  if (name.empty()) return CO_E_CLASSSTRING;
  LONG error = ERROR_SUCCESS;
  auto found = ClassOfProgId(name, &error);
  if (!found) return LookupFailure(error, CO_E_CLASSSTRING);
  *clsid = *found;
  return S_OK;
}

// A request for 0 bytes takes 1, so that null means out of memory and nothing else.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

namespace {
// Copies the text with its NUL into a block that the caller must release with CoTaskMemFree.
LPWSTR TaskString(const std::u16string& text) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(char16_t)));
  if (p) std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return p;
}
}  // namespace

HRESULT StringFromCLSID(REFCLSID clsid, LPWSTR* text) {
  if (!text) return E_INVALIDARG;
  *text = TaskString(vek::com::GuidToWString(clsid));
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPWSTR* progid) {
  if (!progid) return E_INVALIDARG;
  *progid = nullptr;
  auto name = vek::com::detail::ReadRegString(HKEY_CLASSES_ROOT, ClsidKey(clsid) + u"\\ProgID", nullptr);
  if (!name) return REGDB_E_CLASSNOTREG;
  *progid = TaskString(*name);
  return *progid ? S_OK : E_OUTOFMEMORY;
}

void CoFreeUnusedLibraries() { Modules().FreeUnused(); }
