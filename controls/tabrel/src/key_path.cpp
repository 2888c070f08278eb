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

// Key names compare ignoring case.
bool SameKeyName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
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
  // SOFTWARE\Classes holds which module each class loads: writable there, a
  // settings control would let a document choose code for the host to run.
  if (SameKeyName(vendor, u"Classes")) {
    result.refused = "the vendor name Classes names the class registrations, not settings";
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
