#pragma once
// A newly generated GUID as text, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// in upper-case hexadecimal.
#include <string>

namespace vek::cobbet {

std::u16string NewGuidString();

}  // namespace vek::cobbet
