/*
 * Offers current and conductance pulses through one private routine, with the back pointers to
 * root and input coming from the hierarchy base class.
 */
#pragma once
// A channel's pulse (switching) function (IQuelmorVekPulse).
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;
class CQuelmorVekInput;

class CQuelmorVekPulse final
    : public vek::com::ComObject<CQuelmorVekPulse, IQuelmorVekPulse, ISupportErrorInfo>,
      public CHierarchyBase2<CQuelmorVek, CQuelmorVekInput> {
 public:
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT ConfigureCurrentPulse(double Value1, double Value2, double Frequency, double DutyCycle) override;
  HRESULT ConfigureConductancePulse(double Value1, double Value2, double Frequency,
                                    double DutyCycle) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;

 private:
  // Only declared here; its definition sits beside the command texts in the source file, so
  // changing its fields does not touch this header.
  struct PULSE_KIND;
  HRESULT Configure(const PULSE_KIND& kind, double value1, double value2, double frequency, double dutyCycle);
};
