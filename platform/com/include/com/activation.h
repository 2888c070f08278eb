#pragma once
// Class activation: CoInitializeEx counted per thread, creation by class id
// through HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (a shared-library path
// loaded with dlopen and asked through DllGetClassObject), ProgIDs with CurVer.
// Only in-process servers exist: any context that includes in-process is
// served in-process; one without it fails with REGDB_E_CLASSNOTREG.
#include "com/comptr.h"

struct IClassFactory : IUnknown {
  VEK_INTERFACE_IID("{00000001-0000-0000-C000-000000000046}");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

enum CLSCTX : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = 0x3,
  CLSCTX_SERVER = 0x15,
  CLSCTX_ALL = 0x17,
};

enum COINIT : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
};

// Entry points a component module exports (extern "C").
using PfnDllGetClassObject = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using PfnDllCanUnloadNow = HRESULT (*)();
using PfnDllRegisterServer = HRESULT (*)();
using PfnDllUnregisterServer = HRESULT (*)();

HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);
HRESULT CLSIDFromProgID(LPCWSTR progid, CLSID* clsid);
HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid);
HRESULT StringFromCLSID(REFCLSID clsid, LPWSTR* text);  // free with CoTaskMemFree
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPWSTR* progid);  // free with CoTaskMemFree
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);
// Unloads every module whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

namespace vek::com {

// Creates by class id, or by ProgID (following CurVer), into a ComPtr.
template <class I>
HRESULT CreateInstance(REFCLSID clsid, ComPtr<I>* out, DWORD context = CLSCTX_INPROC_SERVER) {
  return CoCreateInstance(clsid, nullptr, context, IidOf<I>(),
                          reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
}
template <class I>
HRESULT CreateInstance(std::u16string_view progid, ComPtr<I>* out,
                       DWORD context = CLSCTX_INPROC_SERVER) {
  CLSID clsid;
  std::u16string text(progid);
  HRESULT hr = CLSIDFromProgID(text.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  return CreateInstance(clsid, out, context);
}

}  // namespace vek::com
