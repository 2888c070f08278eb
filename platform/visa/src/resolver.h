#pragma once
// From the name a caller opens to what the library connects to: an alias of
// the alias file, else the name itself.
#include <string>
#include <string_view>
#include <vector>

#include "alias_file.h"
#include "resource_name.h"

namespace vek::visa {

struct ResolvedResource {
  std::string name;         // what the session reports as its resource name
  SHORT interface_type = 0; // what the session reports as its interface type
  ResourceAddress target;   // serial, TCP socket or USB
};

// Throws VisaError: E_VISA_INV_RSRC_NAME for a name that is not a resource
// name, E_VISA_RSRC_NFOUND for a resource that no backend reaches (GPIB
// without an alias, VXI, ...).
ResolvedResource Resolve(std::string_view name, const std::vector<Alias>& aliases);

// The key of the resource's exclusive lock: the target, so an alias and its
// target share one lock.
std::string LockKeyOf(const ResolvedResource& resource);

}  // namespace vek::visa
