/*
 * Turns the name a caller opens into the resource to reach, or throws an UnresolvedName that says
 * why not. Aliases are tried before the name itself is judged, so an alias can replace a reachable
 * name or serve one that does not parse.
 */
#include "resolver.h"

#include "sys/state.h"
#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {

ResolvedResource Resolve(std::string_view name, const std::vector<Alias>& aliases) {
  ParsedName parsed = ParseResourceName(name);
  // Compares the canonical spelling when there is one, else the raw text; the first matching alias
  // wins.
  const std::string_view key = parsed.status == ParseStatus::kOk ? std::string_view(parsed.address.canonical) : name;
  for (const auto& alias : aliases) {
    if (!EqualsIgnoringCase(alias.name, key)) continue;
    return {alias.name, alias.interface_type, alias.target};
  }
  const std::string opening = "Cannot open " + std::string(name) + ": ";
  const std::string served =
      std::string("; supported are ") + kSupportedForms + " in " + sys::VisaAliasPath().string();
  switch (parsed.status) {
    case ParseStatus::kInvalid:
      throw UnresolvedName(E_VISA_INV_RSRC_NAME, opening + "not a resource name: " + parsed.problem);
    case ParseStatus::kUnsupported:
      throw UnresolvedName(E_VISA_RSRC_NFOUND, opening + parsed.problem + served);
    case ParseStatus::kOk: break;
  }
  // No GPIB hardware backend: a GPIB name is reachable only through an alias.
  if (parsed.address.kind == ResourceKind::kGpib) {
    const std::string gpib = "GPIB is not supported, except as an alias (there is no GPIB hardware backend)";
    throw UnresolvedName(E_VISA_RSRC_NFOUND, opening + gpib + served);
  }
  ResolvedResource r;
  // The name and kind are read before the address is moved into the target.
  r.name = parsed.address.canonical;
  r.interface_type = InterfaceTypeOf(parsed.address.kind);
  r.target = std::move(parsed.address);
  return r;
}

void AddAliasFileProblems(UnresolvedName& error, const std::filesystem::path& path,
                          const std::vector<AliasProblem>& problems) {
  if (problems.empty()) return;
  error.set_detail(error.detail() + "; " + DescribeProblems(path, problems));
}

// Built from the target, so an alias and the direct name of the same resource share one key.
std::string LockKeyOf(const ResolvedResource& resource) { return LowerAscii(resource.target.canonical); }

}  // namespace vek::visa
