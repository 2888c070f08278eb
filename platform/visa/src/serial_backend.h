#pragma once
// ASRL resources: a serial line (or pseudo-terminal) in raw mode through
// termios. Settings apply at once (tcsetattr), so they act from the next
// exchange.
#include <memory>
#include <string_view>

#include "backend.h"
#include "resource_name.h"

namespace vek::visa {

// Opens the device node; E_VISA_RSRC_NFOUND when it is missing or not a
// terminal, E_VISA_RSRC_BUSY when it cannot be opened for another reason.
std::unique_ptr<Backend> OpenSerialBackend(const ResourceAddress& address, const SerialSettings& settings);

// /dev/tty*, /dev/pts/* and /dev/rfcomm*: the nodes a serial resource may
// open (after following links).
bool IsTerminalDevicePath(std::string_view path);

// Whether termios offers the setting (baud rates of the standard table, 5 to 8
// data bits, one or two stop bits, any parity, XON/XOFF and RTS/CTS).
bool SerialSettingsSupported(const SerialSettings& settings);

}  // namespace vek::visa
