// A channel's program collection: lookup, clearing and execution.
#include "objects/programs.h"

#include "framework/instrument_status.h"
#include "objects/driver_root.h"
#include "objects/input.h"
#include "objects/program_exchange.h"

using namespace quvek::sequence;

namespace {

// Holds one object per program number and filters what clients may reach by the model's rules.
// Construction fills the slots; Attach passes the back pointers down and records which numbers the
// model offers, and until then every lookup is refused. Execute and QueryExecutionState choose
// their command text by the model's dialect and run it through ChannelExchange, which locks the
// session, selects the channel and turns exceptions into HRESULTs. Clear takes the lock itself and
// does not select a channel.
const IID& kProgramsIid = IidOf<IQuelmorVekPrograms>();

}  // namespace

CQuelmorVekPrograms::CQuelmorVekPrograms() {
  // Ascending order matters: get_Item reads program n from position n - 1, so program 1 sits at 0
  // and program 11, made with the fast flag, at 10.
  for (LONG number = 1; number <= kProgramCount; ++number) {
    vek::com::ComPtr<CQuelmorVekProgram> program =
        vek::com::MakeObject<CQuelmorVekProgram>(number, number == kFastProgram);
    m_programs.Add(program.Get());
  }
}

// Programs a client still holds must not reach back into a channel that is gone.
CQuelmorVekPrograms::~CQuelmorVekPrograms() {
  for (CQuelmorVekProgram* program : m_programs) program->Attach(nullptr, nullptr, nullptr, nullptr);
}

void CQuelmorVekPrograms::Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root,
                                 CQuelmorVekInput* input) {
  CHierarchyBase2::Attach(io, session, root, input);
  for (CQuelmorVekProgram* program : m_programs) program->Attach(io, session, root, input);
  const LONG type = input ? input->ModelType() : kModelTypeUnknown;
  // Slot 0 stays unused so that program numbers index the array directly. The answers are taken
  // here, so a different model takes effect only through another Attach.
  for (LONG number = 1; number <= kProgramCount; ++number) m_available[number] = IsProgramAvailable(type, number);
}

bool CQuelmorVekPrograms::IsAvailable(LONG program) const {
  // The range test runs first and keeps a client's number such as 12 or -1 from indexing outside
  // the array.
  return program >= 1 && program <= kProgramCount && m_available[program];
}

HRESULT CQuelmorVekPrograms::InterfaceSupportsErrorInfo(REFIID riid) { return riid == kProgramsIid ? S_OK : S_FALSE; }

// The count is 11 for every model, so get_Item can still refuse an index within it.
HRESULT CQuelmorVekPrograms::get_Count(LONG* pVal) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kProgramsIid, u"get_Count");
  *pVal = kProgramCount;
  return S_OK;
}

HRESULT CQuelmorVekPrograms::get_Item(LONG Index, IQuelmorVekProgram** pVal) {
  static constexpr std::u16string_view kMethod = u"get_Item";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kProgramsIid, kMethod);
  *pVal = nullptr;
  if (!IsAvailable(Index)) return RefuseValue(kProgramsIid, kMethod, ParamText(quvek::text::FormatLd(Index), u"Index"));
  CQuelmorVekProgram* program = m_programs.GetAt(Index - 1);
  // The caller gets a reference of its own and must release it.
  program->AddRef();
  *pVal = program;
  return S_OK;
}

HRESULT CQuelmorVekPrograms::Clear() {
  static constexpr std::u16string_view kMethod = u"Clear";
  try {
    if (!m_pIo || !m_pSession) return ReportError(E_IVI_NOT_INITIALIZED, kProgramsIid, kMethod);
    CSessionLock lock(m_pSession);
    if (!m_pSession->CurrentOptions().Simulate) m_pIo->Write("PROG:CLE");
    return S_OK;
  } catch (const CViException& e) {
    return ReportError(e, kProgramsIid, kMethod);
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, kProgramsIid, kMethod);
  }
}

HRESULT CQuelmorVekPrograms::Execute(LONG ProgNo, QuelmorVekExecutionStateEnum State) {
  static constexpr std::u16string_view kMethod = u"Execute";
  if (!IsAvailable(ProgNo))
    return RefuseValue(kProgramsIid, kMethod, ParamText(quvek::text::FormatLd(ProgNo), u"ProgNo"));
  if (!m_pInput || !m_pIo) return ReportError(E_IVI_NOT_INITIALIZED, kProgramsIid, kMethod);
  const LONG type = m_pInput->ModelType();
  std::optional<std::string> command;
  try {
    // Built ahead of ChannelExchange, so a failed allocation needs its own handler. A state the
    // dialect lacks is refused before the channel is selected, in simulation too.
    command = ExecuteCommand(DialectOf(type), ProgNo, State);
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, kProgramsIid, kMethod);
  }
  if (!command) return RefuseValue(kProgramsIid, kMethod, ParamText(quvek::text::FormatLd(State), u"State"));
  return ChannelExchange(m_pInput, m_pSession, kProgramsIid, kMethod, [&] {
    if (m_pSession->CurrentOptions().Simulate) return;
    m_pIo->Write(*command);
    PollInstrumentStatus(*m_pIo, *m_pSession, type);
  });
}

// A null out pointer is skipped. In simulation the call succeeds without writing to any of them,
// and the elapsed time is written only when the reply carried one.
HRESULT CQuelmorVekPrograms::QueryExecutionState(QuelmorVekExecutionStateEnum* pState, LONG* pProgNo, LONG* pStepNo,
                                                 LONG* pLoop, double* pElapsedTime) {
  static constexpr std::u16string_view kMethod = u"QueryExecutionState";
  if (!m_pInput || !m_pIo) return ReportError(E_IVI_NOT_INITIALIZED, kProgramsIid, kMethod);
  const LONG type = m_pInput->ModelType();
  return ChannelExchange(m_pInput, m_pSession, kProgramsIid, kMethod, [&] {
    if (m_pSession->CurrentOptions().Simulate) return;
    const ProgramDialect dialect = DialectOf(type);
    const bool legacy = dialect == ProgramDialect::kLegacy;
    m_pIo->Write(legacy ? "RUNNING?" : "PROG:EXEC?");
    const std::string reply = m_pIo->ReadWhole(CInstrumentIo::kReplyLength);
    // The lines below dereference state, so Unexpected has to leave the lambda by throwing.
    std::optional<EXECUTION_STATE> state = legacy ? ParseLegacyExecutionState(reply) : ParseScpiExecutionState(reply);
    // A reply without every field is not an answer: nothing is handed out.
    if (!state) m_pIo->Unexpected();
    if (dialect == ProgramDialect::kFrame) state->Program = kFastProgram;
    if (pState) *pState = static_cast<QuelmorVekExecutionStateEnum>(state->State);
    if (pProgNo) *pProgNo = state->Program;
    if (pStepNo) *pStepNo = state->Step;
    if (pLoop) *pLoop = state->Loop;
    if (pElapsedTime && state->HasElapsedTime) *pElapsedTime = state->ElapsedTime;
  });
}
