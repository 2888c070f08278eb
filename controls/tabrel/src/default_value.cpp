/*
 * Each function converts the VARIANT into a local one of the wanted type and reads the matching
 * member, or returns the fallback.
 */
#include "default_value.h"

namespace vek::tabrel {
namespace {

// The value converted to vt, or nothing.
bool Convert(const VARIANT& value, VARTYPE vt, com::Variant* out) {
  return SUCCEEDED(VariantChangeType(out, &value, 0, vt)) && out->vt == vt;
}

}  // namespace

LONG DefaultLong(const VARIANT& value) {
  com::Variant v;
  return Convert(value, VT_I4, &v) ? v.lVal : 0;
}

double DefaultDouble(const VARIANT& value) {
  com::Variant v;
  return Convert(value, VT_R8, &v) ? v.dblVal : 0.0;
}

std::u16string DefaultText(const VARIANT& value) {
  com::Variant v;
  // The text is copied into its own string because v ends with this function.
  return Convert(value, VT_BSTR, &v) ? std::u16string(com::BstrView(v.bstrVal)) : std::u16string();
}

}  // namespace vek::tabrel
