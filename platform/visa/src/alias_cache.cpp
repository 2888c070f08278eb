#include "alias_cache.h"

#include <mutex>

#include "alias_file.h"
#include "sys/fork_guard.h"

namespace vek::visa {
namespace {

std::mutex& LastMutex() {
  static std::mutex mutex;
  return mutex;
}
// A forked child searches for resources too.
const sys::LockForkGuard<&LastMutex> g_last_fork_guard{sys::ForkLock::kVisaAliasSearch};

std::shared_ptr<const AliasNames> Index(const std::string& text) {
  auto made = std::make_shared<AliasNames>();
  std::vector<std::string> names;
  for (Alias& alias : ParseAliasFile(text).aliases) names.push_back(std::move(alias.name));
  made->names = UniqueNames(std::move(names));
  // The index holds views of the names: built once they no longer move.
  made->index.insert(made->names.begin(), made->names.end());
  return made;
}

}  // namespace

AliasMatches CachedAliasMatches(const std::filesystem::path& path, std::string_view expr,
                                const VisaPattern& pattern) {
  // One file and one expression: a process searches with one state directory
  // at a time, mostly for the same names.
  struct Last {
    std::filesystem::path path;
    std::string text;
    std::string expr;
    AliasMatches found;
  };
  static auto* last = new Last();  // outlives static destruction
  std::string text = ReadAliasText(path);
  std::lock_guard lock(LastMutex());
  // The text itself is the key: a time stamp can miss a change made within its resolution.
  if (!last->found.all || last->path != path || last->text != text) {
    last->found = {Index(text), nullptr};
    last->path = path;
    last->text = std::move(text);
  }
  if (!last->found.matching || last->expr != expr) {
    auto matching = std::make_shared<std::vector<std::string>>();
    for (const std::string& name : last->found.all->names)
      if (pattern.Matches(name)) matching->push_back(name);
    last->found.matching = std::move(matching);
    last->expr = std::string(expr);
  }
  return last->found;
}

}  // namespace vek::visa
