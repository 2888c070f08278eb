#pragma once
// The HRESULT a framework call throws as a CViException, or S_OK when it
// returns.
#include <functional>

#include "framework/errors.h"

namespace vek::test {

inline HRESULT CodeOf(const std::function<void()>& fn) {
  try {
    fn();
    return S_OK;
  } catch (const CViException& e) {
    return e.Code();
  }
}

}  // namespace vek::test
