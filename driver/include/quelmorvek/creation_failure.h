#pragma once
// Why the driver root could not be created, in words a user can act on:
// where the registration was looked for and how to make it, or, when the
// registry or the module could not be used, the reason the layer below gave
// (taken from the thread's error object). The caller keeps its own status.
#include <string>

#include "com/hresult.h"

namespace quvek {

// hr is what the creation by class id returned.
std::string DriverCreationFailure(HRESULT hr);

}  // namespace quvek
