/*
 * Builds the texts that go with a failure, from a VISA code and its detail or from an errno value.
 */
#include "visa_error.h"

#include <string.h>

#include "visa/visacom.h"

namespace vek::visa {

std::string DescriptionOf(HRESULT code, const std::string& detail) {
  const std::u16string_view text = ErrorText(code);
  std::string symbol;  // the code's text is ASCII: "E_VISA_...: <VISA text>"
  for (char16_t c : text) symbol.push_back(static_cast<char>(c));
  if (detail.empty()) return symbol.empty() ? "VISA error" : symbol;
  // The detail replaces what follows the colon; a code without a symbol leaves the detail alone.
  const std::size_t colon = symbol.find(':');
  if (colon == std::string::npos) return detail;
  return symbol.substr(0, colon) + ": " + detail;
}

std::string ErrnoText(int error) {
  const char* text = ::strerrordesc_np(error);
  std::string out = text ? text : "error " + std::to_string(error);
  // Lower case lets the words continue a sentence.
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

}  // namespace vek::visa
