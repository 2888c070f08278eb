#pragma once
// The aliases FindRsrc lists, parsed again only when the file's text has
// changed, and those that matched the last search expression, matched again
// only when the expression or the file changes: every search reads the file,
// and parsing and matching its lines cost far more than reading and
// comparing its text.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery.h"
#include "pattern.h"

namespace vek::visa {

struct AliasNames {
  std::vector<std::string> names;  // each alias name once (ignoring case), in file order
  FoldedNameSet index;             // the same names
};

struct AliasMatches {
  std::shared_ptr<const AliasNames> all;
  std::shared_ptr<const std::vector<std::string>> matching;  // those of `all` that `expr` matches
};

// `pattern` is `expr` compiled.
AliasMatches CachedAliasMatches(const std::filesystem::path& path, std::string_view expr,
                                const VisaPattern& pattern);

}  // namespace vek::visa
