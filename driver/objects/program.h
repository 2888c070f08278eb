#pragma once
// One sequence program (IQuelmorVekProgram2): header values and memo kept
// here until Send/Send2 put the header on the instrument; the steps are its
// step collection.
#include <optional>
#include <string>

#include "com/comptr.h"
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "objects/program_commands.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVek;
class CQuelmorVekInput;
class CQuelmorVekSteps;

class CQuelmorVekProgram final : public vek::com::ComObject<CQuelmorVekProgram, IQuelmorVekProgram2, ISupportErrorInfo>,
                                 public CHierarchyBase2<CQuelmorVek, CQuelmorVekInput> {
 public:
  CQuelmorVekProgram(LONG number, bool fast);
  ~CQuelmorVekProgram() override;

  using CHierarchyBase2<CQuelmorVek, CQuelmorVekInput>::Attach;
  void Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root, CQuelmorVekInput* input) override;

  // The step time of the program (the frame's fast steps fall back to it).
  double StepTime() const { return m_header.Time; }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  HRESULT put_Mode(QuelmorVekProgramModeEnum newVal) override;
  HRESULT get_Mode(QuelmorVekProgramModeEnum* pVal) override;
  HRESULT put_CurrentRange(QuelmorVekRangeTypeEnum newVal) override;
  HRESULT get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) override;
  HRESULT put_VoltageRange(QuelmorVekRangeTypeEnum newVal) override;
  HRESULT get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) override;
  HRESULT put_Loop(LONG newVal) override;
  HRESULT get_Loop(LONG* pVal) override;
  HRESULT put_LastInputEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_LastInputEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_LastInputValue(double newVal) override;
  HRESULT get_LastInputValue(double* pVal) override;
  HRESULT put_Time(double newVal) override;
  HRESULT get_Time(double* pVal) override;
  HRESULT put_ChainTo(LONG newVal) override;
  HRESULT get_ChainTo(LONG* pVal) override;
  HRESULT get_Steps(IQuelmorVekSteps** pVal) override;
  HRESULT put_StepCount(LONG newVal) override;
  HRESULT get_StepCount(LONG* pVal) override;
  HRESULT Send() override;
  HRESULT put_Memo(BSTR newVal) override;
  HRESULT get_Memo(BSTR* pVal) override;
  HRESULT Send2() override;

 private:
  LONG ModelType() const;
  // The program rules of the channel's model.
  const PROGRAM_RULES& Rules() const;
  bool Simulating() const;
  // The header in the model's form, under the session lock; failures are
  // reported for iid and method.
  HRESULT SendHeader(REFIID iid, std::u16string_view method);
  void WriteHeader(REFIID iid, std::u16string_view method);

  vek::com::ComPtr<CQuelmorVekSteps> m_steps;
  // The header values (number, kind, mode, ranges, loop, last input, time,
  // chain); the step count is taken from the steps when sending.
  quvek::sequence::PROGRAM_HEADER m_header;
  std::optional<std::u16string> m_memo;
};
