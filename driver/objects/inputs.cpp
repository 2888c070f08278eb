// The channel collection: lookup by name and index.
#include "objects/inputs.h"

#include "com/bstr.h"
#include "framework/driver_session.h"
#include "framework/errors.h"
#include "framework/text.h"
#include "objects/input.h"

namespace {
const IID& kInputsIid = IidOf<IQuelmorVekInputs>();
// Longer names are refused before the lookup, and the error report then carries only the first 255
// characters.
constexpr std::size_t kMaxChannelName = 255;
}  // namespace

void CQuelmorVekInputs::Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root) {
  CHierarchyBase<CQuelmorVek>::Attach(io, session, root);
  // Reaches only the channels already added; one added later keeps its own pointers until the next
  // Attach.
  for (CQuelmorVekInput* input : m_items) input->Attach(io, session, root);
}

void CQuelmorVekInputs::RemoveAll() {
  for (CQuelmorVekInput* input : m_items) input->Detach();
  m_items.RemoveAll();
}

HRESULT CQuelmorVekInputs::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == kInputsIid ? S_OK : S_FALSE;
}

HRESULT CQuelmorVekInputs::get_Count(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_items.Count();
  return S_OK;
}

HRESULT CQuelmorVekInputs::get_Item(BSTR Name, IQuelmorVekInput** pVal) {
  static constexpr std::u16string_view kMethod = u"get_Item";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputsIid, kMethod);
  *pVal = nullptr;
  // Also guarantees that element 0 exists for the empty-name case below.
  if (m_items.Count() == 0) return ReportError(E_IVI_CANNOT_RECOVER, kInputsIid, kMethod);
  const std::u16string_view name = vek::com::BstrView(Name);
  // An empty name stands for the first channel.
  if (name.empty()) return m_items.GetAt(0)->QueryInterface(IID_PPV_ARGS(pVal));
  if (name.size() > kMaxChannelName)
    return ReportError(E_IVI_UNKNOWN_CHANNEL_NAME, kInputsIid, kMethod, {name.substr(0, kMaxChannelName)});
  std::u16string physical;
  try {
    // Without a session the name is taken as it stands and compared directly.
    physical = m_pSession ? m_pSession->ResolveChannelName(name) : std::u16string(name);
  } catch (const CViException&) {
    // A name the session cannot resolve may still be a channel's own name, so the search goes on
    // with it unchanged.
    physical.assign(name);
  } catch (...) {
    return ReportError(E_IVI_NOT_INITIALIZED, kInputsIid, kMethod);
  }
  for (CQuelmorVekInput* input : m_items) {
    if (input->Name() == physical) return input->QueryInterface(IID_PPV_ARGS(pVal));
  }
  // Reports the name the caller passed, not the resolved one.
  return ReportError(E_IVI_UNKNOWN_CHANNEL_NAME, kInputsIid, kMethod, {name});
}

HRESULT CQuelmorVekInputs::get_Name(LONG Index, BSTR* pVal) {
  static constexpr std::u16string_view kMethod = u"get_Name";
  if (!pVal) return ReportError(E_IVI_NULL_POINTER, kInputsIid, kMethod);
  *pVal = nullptr;
  // Index counts from 1: with three channels 1 to 3 pass, and 3 reads array element 2.
  if (Index < 1 || Index > m_items.Count())
    return ReportError(E_IVI_INVALID_VALUE, kInputsIid, kMethod, {ParamText(quvek::text::FormatLd(Index), u"Index")});
  *pVal = vek::com::AllocBstr(m_items.GetAt(Index - 1)->Name());
  return *pVal ? S_OK : ReportError(E_OUTOFMEMORY, kInputsIid, kMethod);
}
