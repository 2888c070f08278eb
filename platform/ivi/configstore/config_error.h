#pragma once
// Failures inside the configuration store travel as ConfigError; every COM
// method runs its body through Guard, which turns them into an HRESULT with
// error information.
#include <new>
#include <string>
#include <utility>

#include "com/errorinfo.h"
#include "ivi/iviconfig.h"

namespace vek::ivi {

inline constexpr std::u16string_view kErrorSource = u"IviConfigServer";

struct ConfigError {
  HRESULT hr;
  std::u16string text;
};

[[noreturn]] inline void Fail(HRESULT hr, std::u16string text) { throw ConfigError{hr, std::move(text)}; }

// Calls body (returning HRESULT) and reports what it throws against iid.
template <class Body>
HRESULT Guard(REFIID iid, Body&& body) noexcept {
  try {
    return body();
  } catch (const ConfigError& e) {
    return vek::com::SetError(e.hr, iid, kErrorSource, e.text);
  } catch (const std::bad_alloc&) {
    return vek::com::SetError(E_OUTOFMEMORY, iid, kErrorSource, u"Out of memory.");
  } catch (...) {
    return vek::com::SetError(E_FAIL, iid, kErrorSource, u"Unexpected failure in the configuration store.");
  }
}

// Throws the HRESULT of a call on another object, keeping its error information text.
inline void Check(HRESULT hr, std::u16string_view what) {
  if (SUCCEEDED(hr)) return;
  vek::com::ErrorRecord rec = vek::com::TakeErrorInfo();
  std::u16string text(what);
  if (rec.present && !rec.description.empty()) text += u": " + rec.description;
  Fail(hr, std::move(text));
}

// "text" in double quotes, for messages.
inline std::u16string Quoted(std::u16string_view text) {
  return u"\"" + std::u16string(text) + u"\"";
}

}  // namespace vek::ivi
