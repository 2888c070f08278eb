#pragma once
// Rich error information, kept per thread as on Windows.
#include "com/bstr.h"
#include "com/unknown.h"

struct IErrorInfo : IUnknown {
  VEK_INTERFACE_IID("{1CF2B120-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT GetGUID(GUID* guid) = 0;
  virtual HRESULT GetSource(BSTR* source) = 0;
  virtual HRESULT GetDescription(BSTR* description) = 0;
  virtual HRESULT GetHelpFile(BSTR* help_file) = 0;
  virtual HRESULT GetHelpContext(DWORD* help_context) = 0;
};

struct ICreateErrorInfo : IUnknown {
  VEK_INTERFACE_IID("{22F03340-547D-101B-8E65-08002B2BD119}");
  virtual HRESULT SetGUID(REFGUID guid) = 0;
  virtual HRESULT SetSource(LPCWSTR source) = 0;
  virtual HRESULT SetDescription(LPCWSTR description) = 0;
  virtual HRESULT SetHelpFile(LPCWSTR help_file) = 0;
  virtual HRESULT SetHelpContext(DWORD help_context) = 0;
};

struct ISupportErrorInfo : IUnknown {
  VEK_INTERFACE_IID("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Replaces the calling thread's error object (null clears it).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands over the calling thread's error object and clears it; S_FALSE when there is none.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

namespace vek::com {

// Sets the thread's error object from the parts and returns hr, for one-line returns.
HRESULT SetError(HRESULT hr, REFGUID iid, std::u16string_view source,
                 std::u16string_view description);

// The thread's error object read out (and cleared).
struct ErrorRecord {
  bool present = false;
  GUID guid{};
  std::u16string source;
  std::u16string description;
};
ErrorRecord TakeErrorInfo();

}  // namespace vek::com
