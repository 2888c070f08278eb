/*
 * Predicts whether a resource text will open, by parsing it as a VISA name and looking it up in
 * the alias file. An alias match settles the matter before the parse result is judged.
 */
#include "resource_check.h"

#include "alias_file.h"
#include "resource_name.h"
#include "sys/state.h"

namespace vek::ivi::tool {

std::string ResourceWarning(const std::string& resource) {
  using namespace vek::visa;
  ParsedName parsed = ParseResourceName(resource);
  // A name that parses is looked up in its canonical form, other text as typed, since an alias
  // need not look like a resource name.
  const std::string key = parsed.status == ParseStatus::kOk ? parsed.address.canonical : resource;
  const std::filesystem::path alias_path = sys::VisaAliasPath();
  for (const Alias& alias : LoadAliases(alias_path))
    if (EqualsIgnoringCase(alias.name, key)) return {};
  switch (parsed.status) {
    case ParseStatus::kOk:
      // GPIB names parse but need an alias, and none matched above.
      if (parsed.address.kind != ResourceKind::kGpib) return {};
      return "\"" + resource + "\" is a GPIB name and no alias in " + alias_path.string() +
             "; it will not open until that file aliases it onto an instrument";
    case ParseStatus::kUnsupported:
      return "\"" + resource + "\" will not open: " + parsed.problem + " (supported are " + kSupportedForms + ")";
    case ParseStatus::kInvalid:
      break;
  }
  return "\"" + resource + "\" is not a resource name (" + parsed.problem + ") and no alias in " +
         alias_path.string();
}

}  // namespace vek::ivi::tool
