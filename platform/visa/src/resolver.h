#pragma once
// From the name a caller opens to what the library connects to: an alias of
// the alias file, else the name itself.
#include <string>
#include <string_view>
#include <vector>

#include "alias_file.h"
#include "resource_name.h"
#include "visa_error.h"

namespace vek::visa {

struct ResolvedResource {
  std::string name;         // what the session reports as its resource name
  SHORT interface_type = 0; // what the session reports as its interface type
  ResourceAddress target;   // serial, TCP socket or USB
};

// A name that only an alias could have served, and no alias names: the
// alias file was the place to find it.
class UnresolvedName : public VisaError {
 public:
  using VisaError::VisaError;
};

// Throws UnresolvedName: E_VISA_INV_RSRC_NAME for a name that is not a
// resource name (naming the wrong part), E_VISA_RSRC_NFOUND for a resource
// that no backend reaches (GPIB without an alias, TCPIP INSTR, VXI, ...),
// naming the forms that are served.
ResolvedResource Resolve(std::string_view name, const std::vector<Alias>& aliases);

// A name looked up as an alias and not found says, in the same sentence,
// which lines of the alias file were left out and why.
void AddAliasFileProblems(UnresolvedName& error, const std::filesystem::path& path,
                          const std::vector<AliasProblem>& problems);

// The key of the resource's exclusive lock: the target, so an alias and its
// target share one lock.
std::string LockKeyOf(const ResolvedResource& resource);

}  // namespace vek::visa
