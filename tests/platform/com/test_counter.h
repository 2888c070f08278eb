#pragma once
// The interface of the tests' own component module.
#include "com/bstr.h"
#include "com/unknown.h"

struct ITestValue : IUnknown {
  VEK_INTERFACE_IID("{5E1B7C2A-90D4-4B8E-A1F3-6C2D8E9B0A11}");
  virtual HRESULT get_Value(LONG* value) = 0;
};

struct ITestCounter : ITestValue {
  VEK_INTERFACE_IID("{5E1B7C2A-90D4-4B8E-A1F3-6C2D8E9B0A12}");
  using Base = ITestValue;
  virtual HRESULT Add(LONG amount) = 0;
  // Fails with E_FAIL and error information carrying `message`.
  virtual HRESULT Fail(BSTR message) = 0;
};

inline constexpr CLSID CLSID_TestCounter = vek::com::Guid("{5E1B7C2A-90D4-4B8E-A1F3-6C2D8E9B0A20}");
