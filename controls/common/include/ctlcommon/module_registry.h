#pragma once
// The registration writes both control modules make under HKEY_CLASSES_ROOT.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "com/registration.h"

namespace vek::ctlcommon {

// The path of the control module this library is linked into.
std::string ThisModulePath();

// Creates HKCR\path and sets its value `name` (null: the default value).
HRESULT WriteClassesString(const std::u16string& path, const char16_t* name,
                           std::u16string_view text);

// Sets the default value of each HKCR\path in turn; stops at the first failure.
HRESULT WriteClassesDefaults(
    std::initializer_list<std::pair<std::u16string, std::u16string>> entries);

// Removes HKCR\path with everything below it; a missing key is no error.
HRESULT DeleteClassesTree(const std::u16string& path);

// A class entry of this module: apartment-threaded, served from `module_path`.
com::ClassRegistration ApartmentClass(const CLSID& clsid, std::u16string_view description,
                                      std::u16string_view progid, std::string module_path);

}  // namespace vek::ctlcommon
