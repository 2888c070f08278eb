#pragma once
// The resources FindRsrc lists: the aliases, the serial ports present
// (<dev>/ttyS<n> as ASRL<n+1>::INSTR; ttyUSB<n> and ttyACM<n> as
// ASRL/dev/...::INSTR) and the usbtmc devices, in this order, each name once.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "alias_file.h"
#include "usbtmc_sysfs.h"

namespace vek::visa {

// The serial ports and usbtmc devices present, in that order (repeats kept).
std::vector<std::string> ListDevices(const SystemRoots& roots);

// Resource names compared ignoring case, for removing repeats with one hash
// look-up per name.
struct FoldedNameHash {
  std::size_t operator()(std::string_view name) const;
};
struct FoldedNameEqual {
  bool operator()(std::string_view a, std::string_view b) const { return EqualsIgnoringCase(a, b); }
};
using FoldedNameSet = std::unordered_set<std::string_view, FoldedNameHash, FoldedNameEqual>;

// The names without repeats (ignoring case), the first of each kept, in order.
std::vector<std::string> UniqueNames(std::vector<std::string> names);
// Those of `devices` that are neither in `taken` nor repeated, in order.
std::vector<std::string_view> NewNames(const FoldedNameSet& taken, const std::vector<std::string>& devices);

}  // namespace vek::visa
