#include "text/byte_text.h"

namespace vek::text {

std::u16string WidenBytes(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  WidenBytesTo(out.data(), bytes);
  return out;
}

void WidenBytesTo(char16_t* out, std::string_view bytes) {
  for (const char c : bytes) *out++ = static_cast<unsigned char>(c);
}

std::string NarrowBytes(std::u16string_view text, char16_t highest, char replacement) {
  std::string out;
  NarrowBytesTo(out, text, highest, replacement);
  return out;
}

void NarrowBytesTo(std::string& out, std::u16string_view text, char16_t highest, char replacement) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = text[i] <= highest ? static_cast<char>(text[i]) : replacement;
}

}  // namespace vek::text
