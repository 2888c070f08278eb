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
  std::string serial_number;  // empty: the device has none
  int usb_interface = 0;
  std::filesystem::path node;  // /dev/usbtmc<N>
  std::string port;            // the kernel's name of the USB device: its port path ("1-1.4")
};

struct SystemRoots {
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path dev = "/dev";
};

std::vector<UsbtmcDevice> FindUsbtmcDevices(const SystemRoots& roots);

// The name a device is listed under, among all `devices` present:
// "USB0::0x1234::0x5678::SN1::INSTR", the interface named only when it is not
// 0. The serial field is the device's serial number ("NONE" when it has
// none) when no other USB device of the same ids answers to it ignoring
// case and a name can carry it; otherwise (serial numbers repeated or
// differing only in case, several devices without one, a serial number with
// "::", blanks or a leading "@") it is "@" and the port the device is
// plugged into ("USB0::0x1234::0x5678::@1-1.4::INSTR"), a name that holds
// while the device stays in that port. nullopt only for a device that no name
// can tell apart.
std::optional<std::string> UsbtmcResourceName(const UsbtmcDevice& device, const std::vector<UsbtmcDevice>& devices);

// The device a USB resource name addresses, by vendor and product and then:
// a serial field "@<port>" by the port; any other by the serial number
// ignoring case, spelt exactly when that tells one device from others
// differing only in case; nothing when it still fits several USB devices.
// The interface when the name gives one, else the device's lowest.
std::optional<UsbtmcDevice> MatchUsbtmc(const ResourceAddress& address,
                                        const std::vector<UsbtmcDevice>& devices);

}  // namespace vek::visa
