#pragma once
// The driver's 32-bit self-test result as the C interface's ViInt16.
#include "com/hresult.h"
#include "quvek.h"

namespace quvek {

// Results outside the ViInt16 range become its nearest end, so a failure
// (non-zero) never reads as 0 (passed), as cutting to the low bits would.
ViInt16 SelfTestResult(LONG result);

}  // namespace quvek
