#pragma once
// A channel's eleven sequence programs (IQuelmorVekPrograms): lookup of the
// programs the model offers, clearing, execution and its state.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "objects/program.h"
#include "objects/program_commands.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVekPrograms final
    : public vek::com::ComObject<CQuelmorVekPrograms, IQuelmorVekPrograms, ISupportErrorInfo>,
      public CHierarchyBase2<CQuelmorVek, CQuelmorVekInput> {
 public:
  // Makes programs 1 to 11 (11 is the fast program).
  CQuelmorVekPrograms();
  ~CQuelmorVekPrograms() override;

  using CHierarchyBase2<CQuelmorVek, CQuelmorVekInput>::Attach;
  // Attaches every program and takes the model's program numbers.
  void Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root, CQuelmorVekInput* input) override;

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Item(LONG Index, IQuelmorVekProgram** pVal) override;
  HRESULT Clear() override;
  HRESULT Execute(LONG ProgNo, QuelmorVekExecutionStateEnum State) override;
  HRESULT QueryExecutionState(QuelmorVekExecutionStateEnum* pState, LONG* pProgNo, LONG* pStepNo, LONG* pLoop,
                              double* pElapsedTime) override;

 private:
  bool IsAvailable(LONG program) const;

  CComCollection<CQuelmorVekProgram, quvek::sequence::kProgramCount, 1> m_programs;
  bool m_available[quvek::sequence::kProgramCount + 1] = {};
};
