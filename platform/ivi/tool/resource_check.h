#pragma once
// A look at the resource a user gives a logical name, before it is stored:
// the store takes any text, and a typing error would only show when the
// driver first opens the session.
#include <string>

namespace vek::ivi::tool {

// Why the VISA library would not open `resource` (not a resource name and no
// alias of the alias file, or a form it does not serve); empty when it is fine.
std::string ResourceWarning(const std::string& resource);

}  // namespace vek::ivi::tool
