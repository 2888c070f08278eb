#pragma once
// IUnknown and the per-interface IID trait. Every interface derives from
// IUnknown and declares `static constexpr IID kIid = vek::com::Guid("{...}");`
// (VEK_INTERFACE_IID does that); IidOf<I>() reads it.
#include "com/guid.h"
#include "com/hresult.h"

#include <type_traits>

#define VEK_INTERFACE_IID(text) static constexpr IID kIid = ::vek::com::Guid(text)

struct IUnknown {
  VEK_INTERFACE_IID("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};

template <class I>
constexpr const IID& IidOf() {
  return I::kIid;
}

// IID_PPV_ARGS equivalent: IidOf<I>() and the pointer as void**.
#define IID_PPV_ARGS(pp) ::IidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), \
                         reinterpret_cast<void**>(pp)
