// One sequence program: header values, the memo, the step count and the
// header commands of each command set.
#include "objects/program.h"

#include <algorithm>
#include <cmath>

#include "framework/instrument_status.h"
#include "objects/driver_root.h"
#include "objects/input.h"
#include "objects/input_settings_tables.h"
#include "objects/program_exchange.h"
#include "objects/steps.h"

using namespace quvek::sequence;

namespace {

const IID& kProgramIid = IidOf<IQuelmorVekProgram>();
const IID& kProgram2Iid = IidOf<IQuelmorVekProgram2>();

constexpr LONG kMinLoop = 1;
constexpr LONG kMaxLoop = 9999;

// T is deduced from both arguments, so the value must have exactly the type the pointer refers to.
// That is why the getters of enums and Booleans convert first.
template <class T>
HRESULT Read(T* pVal, T value, std::u16string_view method) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kProgramIid, method);
  *pVal = value;
  return S_OK;
}

// Both ends are included, so limits of 0 to 0 admit just 0.
bool Within(LONG value, LIMITS limits) { return value >= limits.Minimum && value <= limits.Maximum; }

// The memo must fit the instrument's field and stay one command: no line
// ends or other control characters.
bool IsSendableMemo(std::u16string_view memo) {
  if (memo.size() > kMaxMemoLength) return false;
  // Quotation marks pass, since MemoCommand doubles them when it builds the command.
  return std::none_of(memo.begin(), memo.end(), [](char16_t c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

// The step collection is made with the program and never replaced, so the methods use m_steps
// without a null check.
CQuelmorVekProgram::CQuelmorVekProgram(LONG number, bool fast) : m_steps(vek::com::MakeObject<CQuelmorVekSteps>()) {
  // Number and kind are set here and by no property; the kind decides the limits for mode, chain
  // and step count.
  m_header.Number = number;
  m_header.Fast = fast;
}

// Steps a client still holds must not reach back into a program that is gone.
CQuelmorVekProgram::~CQuelmorVekProgram() { m_steps->Attach(nullptr, nullptr, nullptr, nullptr, nullptr); }

void CQuelmorVekProgram::Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root,
                                CQuelmorVekInput* input) {
  CHierarchyBase2::Attach(io, session, root, input);
  // The steps also receive this program as a plain back pointer, which the destructor has to
  // clear.
  m_steps->Attach(io, session, root, input, this);
}

// Without a channel the program follows the rules of the unknown model, so Rules can be called
// before Attach.
LONG CQuelmorVekProgram::ModelType() const { return m_pInput ? m_pInput->ModelType() : kModelTypeUnknown; }
const PROGRAM_RULES& CQuelmorVekProgram::Rules() const { return TraitsOf(ModelType()).Programs; }
bool CQuelmorVekProgram::Simulating() const { return m_pSession && m_pSession->CurrentOptions().Simulate; }

HRESULT CQuelmorVekProgram::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == kProgramIid || riid == kProgram2Iid ? S_OK : S_FALSE;
}

// --- Header values -----------------------------------------------------------------

HRESULT CQuelmorVekProgram::put_Mode(QuelmorVekProgramModeEnum newVal) {
  // Mode 3 passes for a normal program (1 to 4) but not for a fast one (1 to 2).
  if (!Within(newVal, ModeLimits(m_header.Fast))) return RefuseLd(kProgramIid, u"put_Mode", newVal);
  m_header.Mode = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_Mode(QuelmorVekProgramModeEnum* pVal) {
  return Read(pVal, static_cast<QuelmorVekProgramModeEnum>(m_header.Mode), u"get_Mode");
}

HRESULT CQuelmorVekProgram::put_CurrentRange(QuelmorVekRangeTypeEnum newVal) {
  // A model that keeps no ranges with its programs takes the write and ignores it.
  if (!Rules().KeepsRanges) return S_OK;
  if (newVal < QuelmorVekRangeLow || newVal > QuelmorVekRangeHigh)
    return RefuseLd(kProgramIid, u"put_CurrentRange", newVal);
  m_header.CurrentRange = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_CurrentRange(QuelmorVekRangeTypeEnum* pVal) {
  // Unlike the setter, which silently ignores the value, reading is refused on such a model, as
  // there is nothing to return.
  if (!Rules().KeepsRanges) return ReportError(E_IVI_PROPERTY_NOT_SUPPORTED, kProgramIid, u"get_CurrentRange");
  return Read(pVal, static_cast<QuelmorVekRangeTypeEnum>(m_header.CurrentRange), u"get_CurrentRange");
}

HRESULT CQuelmorVekProgram::put_VoltageRange(QuelmorVekRangeTypeEnum newVal) {
  if (!Rules().KeepsRanges) return S_OK;
  // Only the two ends are valid here; the current range also accepts the values between them.
  if (newVal != QuelmorVekRangeLow && newVal != QuelmorVekRangeHigh)
    return RefuseLd(kProgramIid, u"put_VoltageRange", newVal);
  m_header.VoltageRange = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_VoltageRange(QuelmorVekRangeTypeEnum* pVal) {
  if (!Rules().KeepsRanges) return ReportError(E_IVI_PROPERTY_NOT_SUPPORTED, kProgramIid, u"get_VoltageRange");
  return Read(pVal, static_cast<QuelmorVekRangeTypeEnum>(m_header.VoltageRange), u"get_VoltageRange");
}

// A program without a root has no session options to ask and stores the value unchecked.
HRESULT CQuelmorVekProgram::put_Loop(LONG newVal) {
  // Checked only with RANGECHECK on, like every range check of the session.
  if (m_pRoot && !m_pRoot->CheckRangeInt(newVal, kMinLoop, kMaxLoop)) return RefuseLd(kProgramIid, u"put_Loop", newVal);
  m_header.Loop = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_Loop(LONG* pVal) { return Read(pVal, m_header.Loop, u"get_Loop"); }

HRESULT CQuelmorVekProgram::put_LastInputEnabled(VARIANT_BOOL newVal) {
  m_header.LastInputEnabled = newVal != 0;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_LastInputEnabled(VARIANT_BOOL* pVal) {
  return Read(pVal, AsVariantBool(m_header.LastInputEnabled), u"get_LastInputEnabled");
}

HRESULT CQuelmorVekProgram::put_LastInputValue(double newVal) {
  // Stored unchecked; SendHeader refuses a NaN or infinite value before anything is sent.
  m_header.LastInputValue = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_LastInputValue(double* pVal) {
  return Read(pVal, m_header.LastInputValue, u"get_LastInputValue");
}

HRESULT CQuelmorVekProgram::put_Time(double newVal) {
  // Also checked only when sending, and there only for a fast program, because a normal header
  // carries no time.
  m_header.Time = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_Time(double* pVal) { return Read(pVal, m_header.Time, u"get_Time"); }

HRESULT CQuelmorVekProgram::put_ChainTo(LONG newVal) {
  // A normal program may chain to 0 up to the model's last normal program; a fast one accepts only
  // 0.
  if (!Within(newVal, ChainLimits(ModelType(), m_header.Fast))) return RefuseLd(kProgramIid, u"put_ChainTo", newVal);
  m_header.ChainTo = newVal;
  return S_OK;
}
HRESULT CQuelmorVekProgram::get_ChainTo(LONG* pVal) { return Read(pVal, m_header.ChainTo, u"get_ChainTo"); }

HRESULT CQuelmorVekProgram::put_Memo(BSTR newVal) {
  static constexpr std::u16string_view kMethod = u"put_Memo";
  // A copy of a null text is no text: the memo is unset again.
  if (!newVal) {
    m_memo.reset();
    return S_OK;
  }
  try {
    const std::u16string_view memo = vek::com::BstrView(newVal);
    // A refused memo leaves the previous one in place.
    if (!IsSendableMemo(memo)) return RefuseValue(kProgram2Iid, kMethod, memo);
    // An empty but non-null text is kept as a memo that is set, unlike the null case above.
    m_memo = std::u16string(memo);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, kProgram2Iid, kMethod);
  }
}

HRESULT CQuelmorVekProgram::get_Memo(BSTR* pVal) {
  static constexpr std::u16string_view kMethod = u"get_Memo";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kProgram2Iid, kMethod);
  *pVal = nullptr;
  // An unset memo reads back as null with success.
  if (!m_memo) return S_OK;
  *pVal = vek::com::AllocBstr(*m_memo);
  return *pVal ? S_OK : ReportError(E_OUTOFMEMORY, kProgram2Iid, kMethod);
}

// --- Steps ------------------------------------------------------------------------------

HRESULT CQuelmorVekProgram::get_Steps(IQuelmorVekSteps** pVal) {
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kProgramIid, u"get_Steps");
  // The caller gets its own reference, so the collection can outlive the program; the destructor
  // detaches it for that case.
  return m_steps.CopyTo(pVal);
}

HRESULT CQuelmorVekProgram::put_StepCount(LONG newVal) {
  static constexpr std::u16string_view kMethod = u"put_StepCount";
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kProgramIid, kMethod);
  const LIMITS limits = StepCountLimits(ModelType(), m_header.Fast);
  // The model's upper limit and the collection's capacity hold whatever
  // RANGECHECK says; the lower limit is the session's range check.
  const bool fits = newVal >= 0 && newVal <= std::min(limits.Maximum, kMaxSteps);
  // For example, with model limits of 2 to 100 and a capacity no smaller, 101 is always refused,
  // while 1 is refused only with range checking on.
  if (!fits || !m_pRoot->CheckRangeInt(newVal, limits.Minimum, limits.Maximum))
    return RefuseLd(kProgramIid, kMethod, newVal);
  try {
    m_steps->Resize(newVal, m_header.Fast);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, kProgramIid, kMethod);
  }
}

HRESULT CQuelmorVekProgram::get_StepCount(LONG* pVal) { return Read(pVal, m_steps->Count(), u"get_StepCount"); }

// --- Sending ------------------------------------------------------------------------------

void CQuelmorVekProgram::WriteHeader(REFIID iid, std::u16string_view method) {
  // Works on a copy, so the step count taken from the collection never has to be kept up to date
  // in m_header.
  PROGRAM_HEADER h = m_header;
  h.StepCount = m_steps->Count();
  CInstrumentIo& io = *m_pIo;
  switch (DialectOf(ModelType())) {
    case ProgramDialect::kScpi:
      io.Write(h.Fast ? ScpiFastHeader(h) : ScpiNormalHeader(h));
      break;
    case ProgramDialect::kFrame: {
      if (!h.Fast) {
        io.Write(ScpiNormalHeader(h));
        break;
      }
      // The frame runs its fast program in the channel's function: set it
      // first (a failure there does not stop the header).
      for (std::u16string_view name : quvek::settings::RangeDependentEntries())
        if (CStateCache* entry = m_pInput->Cache(name)) entry->Invalidate();
      // The range-dependent cache entries were dropped before this write, so they are not reused
      // whether it succeeds or fails. Mode 1 selects CC and mode 2 CR.
      if (FAILED(m_pRoot->SetAttributeString(m_pInput->Cache(u"Function"), "FUNC", FrameFastFunction(h), iid,
                                             method)))
        SetErrorInfo(0, nullptr);  // the send goes on, and a success carries no error information
      io.Write(FrameFastHeader(h));
      m_pRoot->ResyncSerialLink();
      break;
    }
    case ProgramDialect::kLegacy:
      // A new sequence is started only if the instrument reports another mode. For a normal CR
      // program the code is "4,1", so a reply of 4 skips NEWSEQ.
      if (io.QueryInt("SEQMOD?") != LegacySequenceMode(h)) io.Write(LegacyNewSequence(h));
      io.Write(LegacySequence(h));
      io.Write(LegacyLastInput(h));
      // Has to come last: writing the last input selects program 16, and this returns the
      // selection to the program being sent.
      io.Write(LegacyProgramSelect(h));
      break;
  }
  // Polled within the same exchange, after the header of whichever command set was used.
  PollInstrumentStatus(io, *m_pSession, ModelType());
}

HRESULT CQuelmorVekProgram::SendHeader(REFIID iid, std::u16string_view method) {
  // Comes first, so a value that is not finite is refused in simulation and on a detached program
  // too. The report shows the last-input value if that is the bad one, otherwise the time.
  if (!HeaderIsFinite(m_header))
    return RefuseValue(
        iid, method,
        quvek::text::FormatLf(std::isfinite(m_header.LastInputValue) ? m_header.Time : m_header.LastInputValue));
  if (!m_pRoot || !m_pIo) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  // Simulation succeeds here with nothing written, but only after the checks above have passed.
  if (Simulating()) return S_OK;
  return ChannelExchange(m_pInput, m_pSession, iid, method, [&] { WriteHeader(iid, method); });
}

HRESULT CQuelmorVekProgram::Send() { return SendHeader(kProgramIid, u"Send"); }

HRESULT CQuelmorVekProgram::Send2() {
  static constexpr std::u16string_view kMethod = u"Send2";
  // Header and memo go out under one hold, the channel still selected.
  CSessionLock lock(m_pSession);
  // A header failure is reported under the name Send, a memo failure under Send2. The memo is not
  // written unless the header went out.
  if (const HRESULT hr = SendHeader(kProgramIid, u"Send"); FAILED(hr)) return hr;
  if (Simulating() || !Rules().TakesMemo) return S_OK;
  try {
    // An unset memo is still written, as an empty text between quotation marks.
    m_pIo->Write(MemoCommand(quvek::text::Narrow(m_memo ? std::u16string_view(*m_memo) : std::u16string_view())));
    return S_OK;
  } catch (const CViException& e) {
    return ReportError(e, kProgram2Iid, kMethod);
  } catch (const std::bad_alloc&) {
    return ReportError(E_OUTOFMEMORY, kProgram2Iid, kMethod);
  }
}
