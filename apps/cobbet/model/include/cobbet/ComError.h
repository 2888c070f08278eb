#pragma once
// A failed COM call (the VISA library, or the link refusing a call) with its
// HRESULT and the description to show; the link's other exception besides
// CScpiException.
#include <string>
#include <string_view>

#include "com/hresult.h"

namespace vek::cobbet {

class CComError {
 public:
  CComError(HRESULT hr, std::u16string description)
      : m_Hr(hr), m_Description(std::move(description)) {}
  HRESULT Error() const { return m_Hr; }
  const std::u16string& Description() const { return m_Description; }

 private:
  HRESULT m_Hr;
  std::u16string m_Description;
};

// Throws for a failed call: the HRESULT with the thread's error description
// (taken and cleared), empty when the call left none.
void ThrowIfFailed(HRESULT hr);

// The HRESULTs of the link's own refusals.
inline constexpr HRESULT E_VEK_NOT_OPEN = E_POINTER;          // no session
inline constexpr HRESULT E_VEK_INVALID_VALUE = E_INVALIDARG;  // a record field that cannot be sent
inline constexpr HRESULT E_VEK_BAD_REPLY = E_UNEXPECTED;      // a short or malformed reply

}  // namespace vek::cobbet
