/*
 * Finds the cause by setting the description against the driver's own text for the same code: both
 * must start with the same symbol and colon, and what follows is the cause.
 */
#include "framework/visa_cause.h"

#include "com/errorinfo.h"
#include "framework/error_texts.h"

std::u16string VisaCauseOf(HRESULT hr, std::u16string_view description) {
  const std::u16string_view text = LookupErrorText(hr);
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || description == text) return {};
  // "<symbol>: " of this code, as the VISA library starts every description.
  const std::u16string_view symbol = text.substr(0, colon + 1);
  // substr stops at the end of the text, so a description shorter than the symbol just compares
  // unequal, and the next substr starts within range.
  if (description.substr(0, symbol.size()) != symbol) return {};
  std::u16string_view cause = description.substr(symbol.size());
  while (!cause.empty() && cause.front() == u' ') cause.remove_prefix(1);
  return std::u16string(cause);
}

std::u16string TakeVisaCause(HRESULT hr) {
  const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
  return record.present ? VisaCauseOf(hr, record.description) : std::u16string();
}
