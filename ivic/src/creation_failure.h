#pragma once
// Why the driver root could not be created, in words a C programmer can act
// on: the status stays the one the session creation gives (E_POINTER), the
// description says where the registration was looked for and how to make it.
#include <string>

#include "com/hresult.h"

namespace quvek {

// hr is what the creation by class id returned.
std::string DriverCreationFailure(HRESULT hr);

}  // namespace quvek
