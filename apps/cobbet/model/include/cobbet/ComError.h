#pragma once
// A failed COM call (the VISA library, or the link refusing a call) with its
// HRESULT and the description to show; the link's other exception besides
// CScpiException.
#include <string>
#include <string_view>

#include "com/errorinfo.h"
#include "com/hresult.h"

namespace vek::cobbet {

class CComError {
 public:
  CComError(HRESULT hr, std::u16string description)
      : m_Hr(hr), m_Description(std::move(description)) {}
  // A failed call (vek::com::ThrowIfFailed<CComError>): the thread's error
  // description, empty when the call left none.
  CComError(HRESULT hr, com::ErrorRecord record)
      : m_Hr(hr), m_Description(record.present ? std::move(record.description) : std::u16string()) {}
  HRESULT Error() const { return m_Hr; }
  const std::u16string& Description() const { return m_Description; }

 private:
  HRESULT m_Hr;
  std::u16string m_Description;
};

// The HRESULTs of the link's own refusals.
inline constexpr HRESULT E_VEK_NOT_OPEN = E_POINTER;          // no session
inline constexpr HRESULT E_VEK_INVALID_VALUE = E_INVALIDARG;  // a record field that cannot be sent
inline constexpr HRESULT E_VEK_BAD_REPLY = E_UNEXPECTED;      // a short or malformed reply

}  // namespace vek::cobbet
