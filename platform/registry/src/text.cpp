/*
 * Converts names between UTF-16 and two byte forms. NameBytes and NameFromBytes undo each other,
 * so a name keeps its spelling; AppendFolded and FoldedBytes go one way through FoldChar, so
 * spellings that differ only in the case it covers give equal bytes.
 */
#include "text.h"

namespace vek::registry::detail {
namespace {

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 0x20) : c;
  // 0xD7 is the multiplication sign, which sits among the capitals but has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A alternates capital/small, with a shift of parity
    // between U+0138 and U+0149.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    // Capitals are odd in these two runs (0x139 becomes 0x13A) and even elsewhere (0x100 becomes
    // 0x101).
    bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool capital = odd_capitals ? (c & 1) != 0 : (c & 1) == 0;
    return capital ? static_cast<char16_t>(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

}  // namespace

std::string NameBytes(std::u16string_view name) {
  std::string bytes(name.size() * 2, '\0');
  char* out = bytes.data();
  for (char16_t c : name) {
    *out++ = static_cast<char>(c & 0xFF);
    *out++ = static_cast<char>(c >> 8);
  }
  return bytes;
}

std::u16string NameFromBytes(const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::u16string name(size / 2, u'\0');
  for (std::size_t i = 0; i < name.size(); ++i)
    name[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return name;
}

void AppendFolded(std::string* bytes, std::u16string_view name) {
  // Sized once and written in place: names are folded on every look-up.
  const std::size_t start = bytes->size();
  // Resizing may move the buffer, so `out` is taken only afterwards.
  bytes->resize(start + name.size() * 2);
  char* out = bytes->data() + start;
  for (char16_t c : name) {
    // High byte first keeps the order: 0x00FF gives 00 FF, which sorts before 01 00 for 0x0100.
    const char16_t f = FoldChar(c);
    *out++ = static_cast<char>(f >> 8);
    *out++ = static_cast<char>(f & 0xFF);
  }
}

std::string FoldedBytes(std::u16string_view name) {
  std::string bytes;
  AppendFolded(&bytes, name);
  return bytes;
}

}  // namespace vek::registry::detail
