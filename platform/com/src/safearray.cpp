/*
 * Implements one-dimensional arrays that own their elements. Strings, interface pointers and
 * VARIANTs are copied or AddRef'd on the way in and out and released when replaced or destroyed;
 * other types are plain bytes. Offset turns a caller's index into a zero-based position, and
 * CopyElement and ClearElement hold the per-type ownership rules that the public functions share.
 * A lock count, raised while raw data is in use, holds off destruction.
 */
#include <cstdlib>
#include <cstring>
#include <new>

#include "com/variant.h"

namespace {

// 0 marks a type that arrays do not support; SafeArrayCreateVector then returns null. A new type
// with ownership also needs its cases in ClearElement and CopyElement.
ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_I2: return sizeof(SHORT);
    case VT_I4: return sizeof(LONG);
    case VT_R4: return sizeof(float);
    case VT_R8: return sizeof(double);
    case VT_BOOL: return sizeof(VARIANT_BOOL);
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN:
    case VT_DISPATCH: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    case VT_UI1: return 1;
    default: return 0;
  }
}

void* ElementAt(SAFEARRAY* a, ULONG i) { return static_cast<char*>(a->pvData) + std::size_t{i} * a->cbElements; }

// With lower bound 1 and 3 elements, index 3 gives offset 2, while 0 (offset -1) and 4 (offset 3)
// give DISP_E_BADINDEX.
HRESULT Offset(SAFEARRAY* a, const LONG* indices, ULONG* out) {
  if (!a || !indices) return E_INVALIDARG;
  LONG i = indices[0] - a->rgsabound[0].lLbound;
  if (i < 0 || static_cast<ULONG>(i) >= a->rgsabound[0].cElements) return DISP_E_BADINDEX;
  *out = static_cast<ULONG>(i);
  return S_OK;
}

// Releases what the element owns and leaves a null pointer or an empty VARIANT, so the slot can be
// cleared again or overwritten. Plain values are left as they are.
void ClearElement(SAFEARRAY* a, void* p) {
  switch (a->vt) {
    case VT_BSTR: SysFreeString(*static_cast<BSTR*>(p)); *static_cast<BSTR*>(p) = nullptr; break;
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto*& u = *static_cast<IUnknown**>(p);
      if (u) u->Release();
      u = nullptr;
      break;
    }
    case VT_VARIANT: VariantClear(static_cast<VARIANT*>(p)); break;
    default: break;
  }
}

// Copies one element value from src to dest (dest uninitialised or cleared).
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      // Copied by length, so NULs inside the string survive. A null string stays null and is not
      // taken for a failed allocation.
      BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
      if (s && !c) return E_OUTOFMEMORY;
      *static_cast<BSTR*>(dest) = c;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dest) = u;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its target first, so the target must hold a valid VARIANT before the
      // call.
      VariantInit(static_cast<VARIANT*>(dest));
      return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dest, src, size);
      return S_OK;
  }
}

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lower_bound, ULONG count) {
  ULONG size = ElementSize(vt);
  if (size == 0) return nullptr;
  auto* a = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!a) return nullptr;
  a->cDims = 1;
  a->cbElements = size;
  a->vt = vt;
  a->rgsabound[0] = {count, lower_bound};
  // Zeroed memory makes each element a null pointer, a zero or a VT_EMPTY VARIANT, so elements
  // that were never written can be cleared like any other. An empty array still gets a block, so
  // null means failure.
  a->pvData = std::calloc(count ? count : 1, size);
  if (!a->pvData) {
    std::free(a);
    return nullptr;
  }
  return a;
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
  if (!a) return S_OK;
  // A locked array is left whole; the caller must first balance its SafeArrayAccessData calls.
  if (a->cLocks) return static_cast<HRESULT>(0x8002000Du);  // DISP_E_ARRAYISLOCKED
  for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i) ClearElement(a, ElementAt(a, i));
  std::free(a->pvData);
  std::free(a);
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->rgsabound[0].lLbound;
  return S_OK;
}

// The bound is inclusive: lower bound 0 with 3 elements gives 2, and an empty array gives one less
// than its lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound) {
  if (!a || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = a->rgsabound[0].lLbound + static_cast<LONG>(a->rgsabound[0].cElements) - 1;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* a) { return a ? a->cDims : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt) {
  if (!a || !vt) return E_INVALIDARG;
  *vt = a->vt;
  return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* a, const LONG* indices, void* value) {
  ULONG i;
  HRESULT hr = Offset(a, indices, &i);
  if (FAILED(hr)) return hr;
  if (!value) return E_INVALIDARG;
  // Whatever `value` held before is overwritten without being released; the caller owns the copy
  // it receives.
  return CopyElement(a->vt, value, ElementAt(a, i), a->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, const LONG* indices, void* value) {
  ULONG i;
  HRESULT hr = Offset(a, indices, &i);
  if (FAILED(hr)) return hr;
  if (a->vt == VT_BSTR) {
    // Put takes the string itself, not a pointer to it.
    BSTR s = static_cast<BSTR>(value);
    // Copied before the slot is cleared, because `value` may be the very string stored there, and
    // so that a failed allocation leaves the old element in place.
    BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
    if (s && !c) return E_OUTOFMEMORY;
    ClearElement(a, ElementAt(a, i));
    *static_cast<BSTR*>(ElementAt(a, i)) = c;
    return S_OK;
  }
  if (a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
    auto* u = static_cast<IUnknown*>(value);
    // AddRef comes before the clear: if the slot holds the only reference to this same object,
    // releasing first would destroy it.
    if (u) u->AddRef();
    ClearElement(a, ElementAt(a, i));
    *static_cast<IUnknown**>(ElementAt(a, i)) = u;
    return S_OK;
  }
  // For the remaining types `value` points to the element, so null is refused here, while a null
  // string or interface above is a valid element.
  if (!value) return E_INVALIDARG;
  ClearElement(a, ElementAt(a, i));
  return CopyElement(a->vt, ElementAt(a, i), value, a->cbElements);
}

HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
  if (!a || !data) return E_INVALIDARG;
  // Locks nest; each successful call needs its own SafeArrayUnaccessData.
  ++a->cLocks;
  *data = a->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) {
  if (!a) return E_INVALIDARG;
  // Without this test an unmatched call would wrap the unsigned count, and the array would count
  // as locked.
  if (a->cLocks == 0) return E_UNEXPECTED;
  --a->cLocks;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* a, SAFEARRAY** out) {
  if (!a || !out) return E_INVALIDARG;
  *out = nullptr;
  // The copy has the same type and bounds but starts with a lock count of 0, whatever the source's
  // is.
  SAFEARRAY* c = SafeArrayCreateVector(a->vt, a->rgsabound[0].lLbound, a->rgsabound[0].cElements);
  if (!c) return E_OUTOFMEMORY;
  for (ULONG i = 0; i < a->rgsabound[0].cElements; ++i) {
    HRESULT hr = CopyElement(a->vt, ElementAt(c, i), ElementAt(a, i), a->cbElements);
    if (FAILED(hr)) {
      // Elements not yet reached are still zero, so a half-filled copy can be destroyed in the
      // normal way. `*out` stays null.
      SafeArrayDestroy(c);
      return hr;
    }
  }
  *out = c;
  return S_OK;
}
