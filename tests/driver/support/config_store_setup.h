#pragma once
// Fills the IVI configuration store of the test's state directory: the
// driver's entry through its own registration, and a user's configuration,
// saved to the master location (what a new store object loads). COM must be
// initialised.
#include <string>
#include <vector>

#include "com/hresult.h"

namespace vek::test {

struct VirtualRangeEntry {
  long min = 0;
  long max = 0;
  long startingPhysicalIndex = 0;
};

struct VirtualNameEntry {
  std::u16string name;
  std::u16string mapTo;
  std::vector<VirtualRangeEntry> ranges;
};

struct LogicalNameEntry {
  std::u16string logicalName;     // what a client opens
  std::u16string sessionName;
  std::u16string resource;        // the hardware asset's I/O resource descriptor
  bool rangeCheck = true;
  bool queryInstrStatus = true;
  bool cache = true;
  bool simulate = false;
  bool recordCoercions = false;
  bool interchangeCheck = false;
  std::u16string driverSetup;
  std::vector<VirtualNameEntry> virtualNames;
};

// The driver's software module "QuelmorVek" (physical name "CH", range 0 to
// 15), entered by the driver's registration.
HRESULT RegisterDriverInStore();
// A hardware asset, a driver session of the module and a logical name for it.
HRESULT AddLogicalName(const LogicalNameEntry& entry);

}  // namespace vek::test
