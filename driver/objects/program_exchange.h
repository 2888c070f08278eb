#pragma once
// What the channel settings and the program, program-collection and step
// objects share: one instrument exchange under the session lock after the
// channel selection, with every failure turned into an HRESULT for the
// caller's interface.
#include <new>
#include <string_view>
#include <type_traits>

#include "framework/driver_session.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "objects/input.h"

namespace quvek::sequence {

// Runs fn() (which may throw CViException) once the channel is selected; a
// failed selection ends the exchange. fn returns nothing or an HRESULT that
// already carries its error information.
template <class Fn>
HRESULT ChannelExchange(CQuelmorVekInput* input, CDriverSession* session, REFIID iid, std::u16string_view method,
                        Fn&& fn) noexcept {
  try {
    if (!input || !session) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
    CSessionLock lock(session);
    if (const HRESULT hr = input->SelectChannel(iid, method); FAILED(hr)) return hr;
    if constexpr (std::is_same_v<decltype(fn()), void>) {
      fn();
      return S_OK;
    } else {
      return fn();
    }
  } catch (const CViException& e) {
    return ReportError(e, iid, method);
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, iid, method);
  } catch (...) {
    return ReportError(E_FAIL, iid, method);
  }
}

inline HRESULT RefuseValue(REFIID iid, std::u16string_view method, std::u16string_view text) {
  return ReportError(E_IVI_INVALID_VALUE, iid, method, {text});
}
inline HRESULT RefuseLd(REFIID iid, std::u16string_view method, long long value) {
  return RefuseValue(iid, method, quvek::text::FormatLd(value));
}

inline VARIANT_BOOL AsVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace quvek::sequence
