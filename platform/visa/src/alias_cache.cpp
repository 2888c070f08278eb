#include "alias_cache.h"

#include <mutex>
#include <string>

namespace vek::visa {

std::shared_ptr<const std::vector<Alias>> CachedAliases(const std::filesystem::path& path) {
  // One file: a process searches with one state directory at a time.
  struct Parsed {
    std::filesystem::path path;
    std::string text;
    std::shared_ptr<const std::vector<Alias>> aliases;
  };
  static std::mutex mutex;
  static auto* last = new Parsed();  // outlives static destruction
  std::string text = ReadAliasText(path);
  std::lock_guard lock(mutex);
  // The text itself is the key: a time stamp can miss a change made within its resolution.
  if (!last->aliases || last->path != path || last->text != text) {
    last->aliases = std::make_shared<const std::vector<Alias>>(ParseAliasFile(text).aliases);
    last->path = path;
    last->text = std::move(text);
  }
  return last->aliases;
}

}  // namespace vek::visa
