#pragma once
// USB<b>::<vid>::<pid>::<serial>[::<intf>]::INSTR through the kernel's usbtmc
// character device: one write() is one USBTMC message, one read() returns at
// most one message (a short read means the device marked its end).
#include <memory>

#include "backend.h"
#include "resource_name.h"
#include "usbtmc_sysfs.h"

namespace vek::visa {

std::unique_ptr<Backend> OpenUsbtmcBackend(const ResourceAddress& address, const SystemRoots& roots);

}  // namespace vek::visa
