#pragma once
// The aliases FindRsrc lists, parsed again only when the file's text has
// changed: every search reads the file, and parsing its lines costs far more
// than reading and comparing the text.
#include <filesystem>
#include <memory>
#include <vector>

#include "alias_file.h"

namespace vek::visa {

std::shared_ptr<const std::vector<Alias>> CachedAliases(const std::filesystem::path& path);

}  // namespace vek::visa
