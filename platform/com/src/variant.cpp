#include "com/variant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

using vek::com::AllocBstrUtf8;
using vek::com::BstrToUtf8;

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference VARIANT borrows its storage, so only the tag is reset. This test precedes the
  // array test because VT_BYREF | VT_ARRAY has both bits set and must not destroy the array.
  if (v->vt & VT_BYREF) {
    v->vt = VT_EMPTY;
    return S_OK;
  }
  if (v->vt & VT_ARRAY) {
    if (v->parray) SafeArrayDestroy(v->parray);
  } else {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  // Zeroes the payload as well, so a second clear finds nothing to free.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // The bitwise copy is enough for scalars and null payloads; the branches below duplicate strings
  // and arrays and count interface references.
  VARIANT copy = *src;
  if (src->vt & VT_ARRAY) {
    if (src->parray && FAILED(SafeArrayCopy(src->parray, &copy.parray))) return E_OUTOFMEMORY;
  } else if (src->vt == VT_BSTR) {
    copy.bstrVal = src->bstrVal ? SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal)) : nullptr;
    if (src->bstrVal && !copy.bstrVal) return E_OUTOFMEMORY;
  } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
    src->punkVal->AddRef();
  }
  // Clearing waits until the copy has its own reference, since dest may hold the last one keeping
  // src's object alive.
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

namespace {

// Text to double, C locale; surrounding blanks allowed, a leading '+' accepted.
std::optional<double> ParseNumber(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::nullopt;
  std::size_t e = text.find_last_not_of(" \t\r\n") + 1;
  const char* first = text.data() + b;
  const char* last = text.data() + e;
  if (*first == '+') ++first;
  if (first == last) return std::nullopt;
  double value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  // Leftover characters reject the whole text, so "12abc" is no number; so does a value beyond
  // double's range, such as "1e400".
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::string FormatDouble(double v, int digits) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // Here digits counts significant digits: at 15, 0.1 gives "0.1" and 1e20 gives "1e+20", whose
  // exponent letter is then raised to "1E+20".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

// The value as a double, for numeric targets.
HRESULT ToDouble(const VARIANT& v, double* out) {
  switch (v.vt) {
    case VT_EMPTY: *out = 0; return S_OK;
    case VT_I1: *out = v.cVal; return S_OK;
    case VT_UI1: *out = v.bVal; return S_OK;
    case VT_I2: *out = v.iVal; return S_OK;
    case VT_UI2: *out = v.uiVal; return S_OK;
    case VT_I4: *out = v.lVal; return S_OK;
    case VT_UI4: *out = v.ulVal; return S_OK;
    case VT_INT: *out = v.intVal; return S_OK;
    case VT_UINT: *out = v.uintVal; return S_OK;
    case VT_I8: *out = static_cast<double>(v.llVal); return S_OK;
    case VT_UI8: *out = static_cast<double>(v.ullVal); return S_OK;
    case VT_R4: *out = v.fltVal; return S_OK;
    case VT_R8: *out = v.dblVal; return S_OK;
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return S_OK;
    case VT_BSTR: {
      std::string text = BstrToUtf8(v.bstrVal);
      auto n = ParseNumber(text);
      // The words are matched exactly and untrimmed, so " True" is a type mismatch although " 1 "
      // parses as 1.
      if (!n) {
        // Boolean words convert as booleans do.
        if (text == "True" || text == "#TRUE#") n = -1;
        else if (text == "False" || text == "#FALSE#") n = 0;
        else return DISP_E_TYPEMISMATCH;
      }
      *out = *n;
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Rounds half to even, as the integer conversions do; range-checked.
template <class T>
HRESULT ToInteger(double d, T* out) {
  if (std::isnan(d)) return DISP_E_OVERFLOW;
  double r = std::nearbyint(d);  // default rounding mode: to nearest, ties to even
  // The range is tested after rounding and before the cast, which is undefined for values out of
  // range. For a 16-bit target 32767.4 rounds to 32767 and fits, while 32767.5 rounds to the even
  // 32768 and overflows.
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max()))
    return DISP_E_OVERFLOW;
  *out = static_cast<T>(r);
  return S_OK;
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT /*flags*/, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  if (src->vt & (VT_ARRAY | VT_BYREF)) return DISP_E_TYPEMISMATCH;
  VARIANT result;
  // VariantCopy clears result under its new tag below; the zeroed payload leaves it nothing to
  // free.
  VariantInit(&result);
  result.vt = vt;
  HRESULT hr = S_OK;
  if (src->vt == vt) {
    hr = VariantCopy(&result, src);
  } else {
    switch (vt) {
      case VT_EMPTY:
        break;
      case VT_I2:
      case VT_I4:
      case VT_R4:
      case VT_R8:
      case VT_BOOL: {
        double d = 0;
        hr = ToDouble(*src, &d);
        if (FAILED(hr)) break;
        if (vt == VT_I2) {
          hr = ToInteger(d, &result.iVal);
        } else if (vt == VT_I4) {
          hr = ToInteger(d, &result.lVal);
        } else if (vt == VT_R4) {
          // Infinities and NaN pass through; a finite 1e39 fails, being above the float maximum of
          // about 3.4e38.
          if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
            hr = DISP_E_OVERFLOW;
          else
            result.fltVal = static_cast<float>(d);
        } else if (vt == VT_R8) {
          result.dblVal = d;
        } else {
          result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        }
        break;
      }
      case VT_BSTR: {
        std::string text;
        switch (src->vt) {
          case VT_EMPTY: break;
          // Seven digits hide the widening noise: 0.1f is 0.100000001490116 as a double but prints
          // as "0.1".
          case VT_R4: text = FormatDouble(src->fltVal, 7); break;
          case VT_R8: text = FormatDouble(src->dblVal, 15); break;
          case VT_BOOL: text = src->boolVal ? "-1" : "0"; break;
          // 64-bit integers bypass double, which would turn 9007199254740993 into
          // 9007199254740992.
          case VT_I8: text = std::to_string(src->llVal); break;
          case VT_UI8: text = std::to_string(src->ullVal); break;
          default: {
            double d = 0;
            hr = ToDouble(*src, &d);
            if (SUCCEEDED(hr)) text = FormatDouble(d, 17);
          }
        }
        if (SUCCEEDED(hr)) {
          result.bstrVal = AllocBstrUtf8(text);
          if (!result.bstrVal) hr = E_OUTOFMEMORY;
        }
        break;
      }
      default:
        hr = DISP_E_BADVARTYPE;
    }
  }
  if (FAILED(hr)) return hr;
  VariantClear(dest);  // src may be dest: result already holds its own copy
  *dest = result;
  return S_OK;
}
