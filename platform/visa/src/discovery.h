#pragma once
// The resources FindRsrc lists: the aliases, the serial ports present
// (<dev>/ttyS<n> as ASRL<n+1>::INSTR; ttyUSB<n> and ttyACM<n> as
// ASRL/dev/...::INSTR) and the usbtmc devices, in this order, each name once.
#include <string>
#include <vector>

#include "alias_file.h"
#include "usbtmc_sysfs.h"

namespace vek::visa {

std::vector<std::string> ListResources(const std::vector<Alias>& aliases, const SystemRoots& roots);

}  // namespace vek::visa
