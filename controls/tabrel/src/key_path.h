#pragma once
// Where the control's settings live: the root of a branch and the key path
// SOFTWARE\<vendor>\<application name>, built only from names that stay
// inside that path.
#include <string>
#include <string_view>

#include "registry/registry.h"

namespace vek::tabrel {

// HKEY_LOCAL_MACHINE for 0, HKEY_CURRENT_USER for 1, null for any other branch.
HKEY RootOfBranch(LONG branch);

struct KeyPathResult {
  std::u16string path;  // empty when refused
  std::string refused;  // why, when refused
};

// The vendor is one key name; the application name is one or more key names
// separated by backslashes (nested keys). A name may not be empty, "." or
// "..", nor hold control characters; the vendor may not be "Classes" (in any
// case), whose key holds the class registrations.
KeyPathResult BuildKeyPath(std::u16string_view vendor, std::u16string_view app_name);

}  // namespace vek::tabrel
