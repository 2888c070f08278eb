#include "resolver.h"

#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {

ResolvedResource Resolve(std::string_view name, const std::vector<Alias>& aliases) {
  ParsedName parsed = ParseResourceName(name);
  const std::string_view key = parsed.status == ParseStatus::kOk ? std::string_view(parsed.address.canonical) : name;
  for (const auto& alias : aliases) {
    if (!EqualsIgnoringCase(alias.name, key)) continue;
    return {alias.name, alias.interface_type, alias.target};
  }
  switch (parsed.status) {
    case ParseStatus::kInvalid: Fail(E_VISA_INV_RSRC_NAME);
    case ParseStatus::kUnsupported: Fail(E_VISA_RSRC_NFOUND);
    case ParseStatus::kOk: break;
  }
  // No GPIB hardware backend: a GPIB name is reachable only through an alias.
  if (parsed.address.kind == ResourceKind::kGpib) Fail(E_VISA_RSRC_NFOUND);
  ResolvedResource r;
  r.name = parsed.address.canonical;
  r.interface_type = InterfaceTypeOf(parsed.address.kind);
  r.target = std::move(parsed.address);
  return r;
}

std::string LockKeyOf(const ResolvedResource& resource) { return LowerAscii(resource.target.canonical); }

}  // namespace vek::visa
