#pragma once
// Why a device node that exists cannot be opened, in words that say what to
// do: the first thing instrument users on Linux meet is a serial line or a
// usbtmc device that belongs to a group they are not in.
#include <string>

namespace vek::visa {

enum class DeviceClass { kSerial, kUsbtmc };

// The cause for an open of `node` that failed with `error` (an errno value),
// e.g. "permission denied on /dev/ttyUSB0 (group dialout): ...".
std::string DeviceOpenCause(const std::string& node, int error, DeviceClass device);

// The udev rule the install step ships for the family's usbtmc devices.
inline constexpr const char* kUsbtmcUdevRule = "/etc/udev/rules.d/60-vek-usbtmc.rules";

}  // namespace vek::visa
