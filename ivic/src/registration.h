#pragma once
// The library's entry in the IVI configuration store: the IVI-C software
// module "quvek" with its channel names and published API, written straight
// into the store through COM.
#include <string>

#include "com/hresult.h"

namespace quvek {

// Registers (replacing any earlier entry, so registering twice leaves one
// module) or removes the module; the HRESULT of the store call that failed.
// modulePath is what the store records as the 64-bit module.
HRESULT RegisterWithConfigStore(bool registerModule, const std::string& modulePath);

}  // namespace quvek

// The self-registration entry points a registration tool calls.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer();
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer();
