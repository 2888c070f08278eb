#pragma once
// The frame every driver-calling function shares: handle test, the session's
// driver root, driver calls that throw ComError on failure, and the failure
// recorded with the session library against the handle.
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "com/comptr.h"
#include "com/hresult.h"
#include "com/throw_if_failed.h"
#include "quelmorvek/quelmorvek.h"
#include "quvek.h"
#include "session_data.h"
#include "status_mapping.h"

namespace quvek {

// A failed driver call with the description of its error information.
struct ComError {
  ComError(HRESULT code, std::optional<std::string> text) : hr(code), description(std::move(text)) {}
  // A failed call (ThrowIfFailed), with the thread's error description.
  ComError(HRESULT code, const vek::com::ErrorRecord& record);
  HRESULT hr;
  std::optional<std::string> description;
};

// Driver calls go through ThrowIfFailed<ComError>.
using vek::com::ThrowIfFailed;
// A failure raised by the library itself (no description).
[[noreturn]] void Fail(HRESULT hr);

// Records the error against the handle (0: no session) and returns its status.
ViStatus RecordComError(ViSession handle, const ComError& error);

// An interface-valued property of obj; a null result counts as E_POINTER.
template <class I, class Obj, class Self>
vek::com::ComPtr<I> Fetch(Self* obj, HRESULT (Obj::*getter)(I**)) {
  vek::com::ComPtr<I> out;
  ThrowIfFailed<ComError>((obj->*getter)(out.ReleaseAndGetAddressOf()));
  if (!out) Fail(E_POINTER);
  return out;
}
// The same for an indexed property (Item by number or name).
template <class I, class Obj, class Self, class Key, class Given>
vek::com::ComPtr<I> Fetch(Self* obj, HRESULT (Obj::*getter)(Key, I**), Given&& key) {
  vek::com::ComPtr<I> out;
  ThrowIfFailed<ComError>((obj->*getter)(std::forward<Given>(key), out.ReleaseAndGetAddressOf()));
  if (!out) Fail(E_POINTER);
  return out;
}

// The channel channelName names (null or "": the first) of the root.
vek::com::ComPtr<IQuelmorVekInput> Channel(IQuelmorVek* root, const ViChar* channelName);

template <class... P>
bool AnyNull(P*... pointers) {
  return ((pointers == nullptr) || ...);
}

// Runs body(first) with the interface I of the session's driver root.
// body reports driver failures by throwing ComError.
template <class I, class Body>
ViStatus CallDriver(ViSession handle, Body&& body) {
  if (BadHandle(handle)) return VI_ERROR_INV_OBJECT;
  SessionRef session;
  if (AcquireSession(handle, session) < 0) return VI_ERROR_INV_OBJECT;
  vek::com::ComPtr<I> first;
  const HRESULT hr = session->driver->QueryInterface(::IidOf<I>(),
                                                     reinterpret_cast<void**>(first.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return HResultToViStatus(hr);
  if (!first) return HResultToViStatus(E_POINTER);
  try {
    body(first.Get());
    return VI_SUCCESS;
  } catch (const ComError& error) {
    return RecordComError(handle, error);
  } catch (const std::bad_alloc&) {
    return RecordComError(handle, ComError{E_OUTOFMEMORY, std::nullopt});
  }
}

}  // namespace quvek
