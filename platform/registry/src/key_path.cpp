/*
 * Turns a sub-key path into the list of names that the entry points in registry_w.cpp pass on to
 * key_ops.
 */
#include "key_path.h"

namespace vek::registry::detail {

LONG ParsePath(std::u16string_view text, Components* components) {
  components->clear();
  if (!text.empty() && text.front() == u'\\') return ERROR_BAD_PATHNAME;
  std::size_t begin = 0;
  // Empty text or a trailing backslash gives one more pass, whose empty name is skipped.
  while (begin <= text.size()) {
    std::size_t end = text.find(u'\\', begin);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > begin) {
      if (end - begin > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
      components->emplace_back(text.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return ERROR_SUCCESS;
}

}  // namespace vek::registry::detail
