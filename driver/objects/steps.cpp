// A program's step collection.
#include "objects/steps.h"

#include "objects/program_exchange.h"

using namespace quvek::sequence;

namespace {
const IID& kStepsIid = IidOf<IQuelmorVekSteps>();
}  // namespace

// The collection's own pointers are set first because Resize passes them to steps it appends
// later.
void CQuelmorVekSteps::Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root, CQuelmorVekInput* input,
                              CQuelmorVekProgram* program) {
  CHierarchyBase3::Attach(io, session, root, input, program);
  for (CQuelmorVekStep* step : m_steps) step->Attach(io, session, root, input, program);
}

void CQuelmorVekSteps::Resize(LONG count, bool fast) {
  // Counts out of range are clamped, not refused: -3 becomes 0 and kMaxSteps + 1 becomes
  // kMaxSteps.
  const LONG target = count < 0 ? 0 : (count > kMaxSteps ? kMaxSteps : count);
  while (m_steps.Count() > target) {
    // A client may still hold the step: cut it loose before letting it go.
    m_steps.GetAt(m_steps.Count() - 1)->Attach(nullptr, nullptr, nullptr, nullptr, nullptr);
    m_steps.RemoveAt(m_steps.Count());
  }
  while (m_steps.Count() < target) {
    vek::com::ComPtr<CQuelmorVekStep> step = vek::com::MakeObject<CQuelmorVekStep>();
    step->Attach(m_pIo, m_pSession, m_pRoot, m_pInput, m_pProgram);
    // Only new steps take this flag; steps already held keep theirs.
    step->SetFast(fast);
    // Count is read before Add, so the first step of an empty collection gets number 1.
    step->SetNumber(m_steps.Count() + 1);
    // A refused Add leaves Count short of target, so without the break this loop would not end.
    if (!m_steps.Add(step.Get())) break;
  }
}

HRESULT CQuelmorVekSteps::InterfaceSupportsErrorInfo(REFIID riid) { return riid == kStepsIid ? S_OK : S_FALSE; }

HRESULT CQuelmorVekSteps::get_Count(LONG* pVal) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kStepsIid, u"get_Count");
  *pVal = m_steps.Count();
  return S_OK;
}

HRESULT CQuelmorVekSteps::get_Item(LONG Index, IQuelmorVekStep** pVal) {
  static constexpr std::u16string_view kMethod = u"get_Item";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kStepsIid, kMethod);
  *pVal = nullptr;
  // Index 1 to Count maps to slot 0 to Count - 1; anything else, 0 included, is refused with *pVal
  // left null.
  CQuelmorVekStep* step = Index >= 1 && Index <= m_steps.Count() ? m_steps.GetAt(Index - 1) : nullptr;
  if (!step) return RefuseValue(kStepsIid, kMethod, ParamText(quvek::text::FormatLd(Index), u"Index"));
  // This reference belongs to the caller, who must release it.
  step->AddRef();
  *pVal = step;
  return S_OK;
}
