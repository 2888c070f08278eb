#pragma once
// A failed call as an exception, the one way every component turns an
// HRESULT into its own failure type. The thread's error information is taken
// (and so cleared) with the failure; the type keeps what it needs of it.
#include <utility>

#include "com/errorinfo.h"
#include "com/hresult.h"

namespace vek::com {

// Throws Error(hr, record, args...) when hr failed; record is the thread's
// error information, present or not.
template <class Error, class... Args>
void ThrowIfFailed(HRESULT hr, Args&&... args) {
  if (SUCCEEDED(hr)) return;
  throw Error(hr, TakeErrorInfo(), std::forward<Args>(args)...);
}

}  // namespace vek::com
