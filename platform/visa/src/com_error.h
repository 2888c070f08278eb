#pragma once
// Runs the body of a COM member: a VisaError becomes its HRESULT with the
// thread's error information (the member's interface, the code's text or
// what the error says in detail); nothing throws across.
#include <new>

#include "com/bstr.h"
#include "com/errorinfo.h"
#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {

inline constexpr const char16_t* kErrorSource = u"VISA.GlobalRM";

inline HRESULT ReportVisaError(HRESULT code, REFIID iid, const std::string& detail = {}) {
  return vek::com::SetError(code, iid, kErrorSource, vek::com::Utf8ToUtf16(DescriptionOf(code, detail)));
}

template <class Body>
HRESULT RunMember(REFIID iid, Body&& body) noexcept {
  try {
    body();
    return S_OK;
  } catch (const VisaError& e) {
    return ReportVisaError(e.code(), iid, e.detail());
  } catch (const std::bad_alloc&) {
    return ReportVisaError(E_VISA_ALLOC, iid);
  } catch (...) {
    return ReportVisaError(E_VISA_SYSTEM_ERROR, iid);
  }
}

}  // namespace vek::visa
