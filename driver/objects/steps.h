#pragma once
// The steps of one program (IQuelmorVekSteps), 1-based; the program grows
// and shrinks it through its StepCount.
#include "com/errorinfo.h"
#include "com/server.h"
#include "framework/collections.h"
#include "objects/program_commands.h"
#include "objects/step.h"
#include "quelmorvek/quelmorvek.h"

class CQuelmorVekSteps final : public vek::com::ComObject<CQuelmorVekSteps, IQuelmorVekSteps, ISupportErrorInfo>,
                               public CHierarchyBase3<CQuelmorVek, CQuelmorVekInput, CQuelmorVekProgram> {
 public:
  using CHierarchyBase3<CQuelmorVek, CQuelmorVekInput, CQuelmorVekProgram>::Attach;
  // Attaches the collection and every step it holds (nulls cut them off).
  void Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root, CQuelmorVekInput* input,
              CQuelmorVekProgram* program) override;

  // Appends zeroed, attached steps or releases steps from the end until the
  // collection holds `count` (0 to its capacity). Throws std::bad_alloc.
  void Resize(LONG count, bool fast);
  LONG Count() const { return m_steps.Count(); }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
  HRESULT get_Count(LONG* pVal) override;
  HRESULT get_Item(LONG Index, IQuelmorVekStep** pVal) override;

 private:
  CComCollection<CQuelmorVekStep, quvek::sequence::kMaxSteps, 1> m_steps;
};
