#include "key_path.h"

#include <cstdint>

namespace vek::tabrel {
namespace {

// Why a single key name cannot be used, or null when it can.
const char* CheckName(std::u16string_view name) {
  if (name.empty()) return "is empty";
  if (name == u"." || name == u"..") return "names a relative key";
  for (char16_t c : name) {
    if (c < 0x20 || c == 0x7F) return "holds a control character";
    if (c == u'\\') return "holds a backslash";
  }
  return nullptr;
}

}  // namespace

HKEY RootOfBranch(LONG branch) {
  static const HKEY kRoots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  if (branch < 0 || static_cast<std::size_t>(branch) >= std::size(kRoots)) return nullptr;
  return kRoots[branch];
}

KeyPathResult BuildKeyPath(std::u16string_view vendor, std::u16string_view app_name) {
  KeyPathResult result;
  if (const char* why = CheckName(vendor)) {
    result.refused = std::string("the vendor name ") + why;
    return result;
  }
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = app_name.find(u'\\', begin);
    const auto part = app_name.substr(begin, end == std::u16string_view::npos ? end : end - begin);
    if (const char* why = CheckName(part)) {
      result.refused = std::string("a part of the application name ") + why;
      return result;
    }
    if (end == std::u16string_view::npos) break;
    begin = end + 1;
  }
  result.path = u"SOFTWARE\\";
  result.path.append(vendor);
  result.path += u'\\';
  result.path.append(app_name);
  return result;
}

}  // namespace vek::tabrel
