#pragma once
// Property accessors for the plain fields of the store's items: each item
// keeps its fields under its own mutex, and these read and write one field.
#include <mutex>
#include <string>

#include "com/bstr.h"
#include "com/variant.h"

namespace vek::ivi {

inline HRESULT GetText(std::mutex& lock, const std::u16string& field, BSTR* out) {
  if (!out) return E_POINTER;
  std::lock_guard guard(lock);
  *out = vek::com::AllocBstr(field);
  return *out ? S_OK : E_OUTOFMEMORY;
}

inline HRESULT PutText(std::mutex& lock, std::u16string& field, BSTR value) {
  try {
    std::u16string copy(vek::com::BstrView(value));
    std::lock_guard guard(lock);
    field.swap(copy);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

inline HRESULT GetLong(std::mutex& lock, const LONG& field, LONG* out) {
  if (!out) return E_POINTER;
  std::lock_guard guard(lock);
  *out = field;
  return S_OK;
}

inline HRESULT PutLong(std::mutex& lock, LONG& field, LONG value) {
  std::lock_guard guard(lock);
  field = value;
  return S_OK;
}

inline HRESULT GetBool(std::mutex& lock, const bool& field, VARIANT_BOOL* out) {
  if (!out) return E_POINTER;
  std::lock_guard guard(lock);
  *out = field ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Any non-zero value is true.
inline HRESULT PutBool(std::mutex& lock, bool& field, VARIANT_BOOL value) {
  std::lock_guard guard(lock);
  field = value != 0;
  return S_OK;
}

}  // namespace vek::ivi
