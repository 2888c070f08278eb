#pragma once
// Failures inside the configuration store travel as ConfigError; every COM
// method runs its body through Guard, which turns them into an HRESULT with
// error information.
#include <new>
#include <string>
#include <utility>

#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "ivi/iviconfig.h"

namespace vek::ivi {

inline constexpr std::u16string_view kErrorSource = u"IviConfigServer";

struct ConfigError {
  ConfigError(HRESULT code, std::u16string message) : hr(code), text(std::move(message)) {}
  // A failed call on another object (ThrowIfFailed): what failed, with that
  // object's error information text.
  ConfigError(HRESULT code, const vek::com::ErrorRecord& record, std::u16string_view what) : hr(code), text(what) {
    if (record.present && !record.description.empty()) text += u": " + record.description;
  }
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

// "text" in double quotes, for messages.
inline std::u16string Quoted(std::u16string_view text) {
  return u"\"" + std::u16string(text) + u"\"";
}

}  // namespace vek::ivi
