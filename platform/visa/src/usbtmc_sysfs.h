#pragma once
// USB test-and-measurement devices bound to the kernel's usbtmc driver, found
// through sysfs: every <sysfs>/class/usbmisc/usbtmc<N> whose "device" link
// leads to the USB interface (bInterfaceNumber) of a USB device (idVendor,
// idProduct, serial); the character device is <dev>/usbtmc<N>.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "resource_name.h"

namespace vek::visa {

struct UsbtmcDevice {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::string serial_number;
  int usb_interface = 0;
  std::filesystem::path node;  // /dev/usbtmc<N>
};

struct SystemRoots {
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path dev = "/dev";
};

std::vector<UsbtmcDevice> FindUsbtmcDevices(const SystemRoots& roots);
// "USB0::0x1234::0x5678::SN1::INSTR" (the interface named only when it is not
// 0); nullopt when the serial number cannot be carried in a name that opens.
std::optional<std::string> UsbtmcResourceName(const UsbtmcDevice& device);
// The device a USB resource name addresses: vendor, product and serial number
// (serial ignoring case) and the interface when the name gives one, else the
// lowest interface.
std::optional<UsbtmcDevice> MatchUsbtmc(const ResourceAddress& address,
                                        const std::vector<UsbtmcDevice>& devices);

}  // namespace vek::visa
