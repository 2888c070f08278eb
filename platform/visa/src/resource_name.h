#pragma once
// VISA resource names: parsing (keywords and "::" ignoring case) and the
// canonical form the library writes ("GPIB0::1::INSTR",
// "ASRL/dev/ttyUSB0::INSTR", "TCPIP0::host::5025::SOCKET",
// "USB0::0x1234::0x5678::SN1::INSTR").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sys/wintypes.h"

namespace vek::visa {

enum class ResourceKind { kGpib, kSerial, kTcpSocket, kUsb };

struct ResourceAddress {
  ResourceKind kind = ResourceKind::kGpib;
  std::string canonical;
  int board = 0;
  // kGpib
  int primary = 0;
  int secondary = -1;
  // kSerial: the device node (ASRL<n> is /dev/ttyS<n-1>; empty when n is 0)
  std::string device;
  // kTcpSocket
  std::string host;
  std::uint16_t port = 0;
  // kUsb
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::string serial_number;
  int usb_interface = -1;  // -1: not given
};

enum class ParseStatus {
  kOk,
  kUnsupported,  // a VISA interface or form without a backend here (VXI, TCPIP INSTR, ...)
  kInvalid,      // not a resource name
};

struct ParsedName {
  ParseStatus status = ParseStatus::kInvalid;
  ResourceAddress address;
  // For kInvalid and kUnsupported: which part is wrong and why, e.g.
  // "port 70000 is out of range (1 to 65535)".
  std::string problem;
};

// The forms this library reaches, for messages about the others.
inline constexpr const char* kSupportedForms =
    "TCPIP<b>::<host>::<port>::SOCKET, ASRL<n>::INSTR or ASRL/dev/<tty>::INSTR (serial), "
    "USB<b>::<vid>::<pid>::<serial>::INSTR (usbtmc), or an alias";

ParsedName ParseResourceName(std::string_view name);

// The VISA interface type of a kind (1 GPIB, 4 ASRL, 6 TCPIP, 7 USB).
SHORT InterfaceTypeOf(ResourceKind kind);

// ASCII lower case, for comparing names the way VISA does.
std::string LowerAscii(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vek::visa
