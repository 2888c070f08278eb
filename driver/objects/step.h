#pragma once
// One step of a sequence program (IQuelmorVekStep): its values live here
// until Send puts this one step on the instrument.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;
class CQuelmorVekInput;
class CQuelmorVekProgram;

class CQuelmorVekStep final : public vek::com::ComObject<CQuelmorVekStep, IQuelmorVekStep, ISupportErrorInfo>,
                              public CHierarchyBase3<CQuelmorVek, CQuelmorVekInput, CQuelmorVekProgram> {
 public:
  // Set by the step collection: the step's position and its program's kind.
  void SetNumber(LONG number) { m_number = number; }
  void SetFast(bool fast) { m_fast = fast; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT put_Value(double newVal) override;
  HRESULT get_Value(double* pVal) override;
  HRESULT put_Time(double newVal) override;
  HRESULT get_Time(double* pVal) override;
  HRESULT put_Ramp(VARIANT_BOOL newVal) override;
  HRESULT get_Ramp(VARIANT_BOOL* pVal) override;
  HRESULT put_Enabled(VARIANT_BOOL newVal) override;
  HRESULT get_Enabled(VARIANT_BOOL* pVal) override;
  HRESULT put_Short(VARIANT_BOOL newVal) override;
  HRESULT get_Short(VARIANT_BOOL* pVal) override;
  HRESULT put_Trigger(VARIANT_BOOL newVal) override;
  HRESULT get_Trigger(VARIANT_BOOL* pVal) override;
  HRESULT put_Pause(VARIANT_BOOL newVal) override;
  HRESULT get_Pause(VARIANT_BOOL* pVal) override;
  HRESULT Send() override;

 private:
  LONG m_number = 0;
  bool m_fast = false;
  double m_value = 0;
  double m_time = 0;
  bool m_ramp = false;
  bool m_enabled = false;
  bool m_short = false;
  bool m_trigger = false;
  bool m_pause = false;
};
