#pragma once
// A read's DefaultValue converted to the property's type. The conversion does
// not depend on the user's locale; what cannot be converted gives 0 or the
// empty text.
#include <string>

#include "com/variant.h"

namespace vek::tabrel {

LONG DefaultLong(const VARIANT& value);
double DefaultDouble(const VARIANT& value);
std::u16string DefaultText(const VARIANT& value);

}  // namespace vek::tabrel
