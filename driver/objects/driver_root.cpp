// The root object's life, its interface table and its plain properties.
#include "objects/driver_root.h"

#include "objects/input.h"
#include "objects/inputs.h"
#include "objects/system.h"
#include "objects/trigger.h"

using vek::com::MakeObject;

CQuelmorVek::CQuelmorVek() : CAttributeAccess(m_driverSession, m_instrumentIo) {
  InitModelInfo(m_model);
  SetComponentName(kComponentName);
  m_inputs = MakeObject<CQuelmorVekInputs>();
  m_trigger = MakeObject<CQuelmorVekTrigger>();
  m_system = MakeObject<CQuelmorVekSystem>();
  m_inputs->Attach(&m_instrumentIo, &m_driverSession, this);
  m_trigger->Attach(&m_instrumentIo, &m_driverSession, this);
  m_system->Attach(&m_instrumentIo, &m_driverSession, this);
  m_instrumentIo.SetDriverSession(&m_driverSession);
}

CQuelmorVek::~CQuelmorVek() {
  // Children first: the channels' entries and back pointers go before the
  // sessions they point to.
  // A client may still hold a child: it must not reach this object later.
  SetNodeLock(nullptr);
  m_inputs->RemoveAll();
  m_inputs->Attach(nullptr, nullptr, nullptr);
  m_trigger->Attach(nullptr, nullptr, nullptr);
  m_system->Attach(nullptr, nullptr, nullptr);
  m_inputs = nullptr;
  m_system = nullptr;
  m_trigger = nullptr;
  m_cache.RemoveAll();
  m_instrumentIo.Close();
}

HRESULT CQuelmorVek::QueryOther(REFIID riid, void** object) {
  if (riid == IidOf<IQuelmorVekInputs>()) return m_inputs->QueryInterface(riid, object);
  if (riid == IidOf<IQuelmorVekSystem>()) return m_system->QueryInterface(riid, object);
  if (riid == IidOf<IQuelmorVekTrigger>()) return m_trigger->QueryInterface(riid, object);
  return E_NOINTERFACE;
}

HRESULT CQuelmorVek::InterfaceSupportsErrorInfo(REFIID riid) {
  for (const IID* iid : {&IidOf<IIviDriver>(), &IidOf<IIviDriverUtility>(), &IidOf<IIviDriverIdentity>(),
                         &IidOf<IIviDriverOperation>(), &IidOf<IQuelmorVek>(), &IidOf<IQuelmorVekRawIo>()}) {
    if (riid == *iid) return S_OK;
  }
  return S_FALSE;
}

HRESULT CQuelmorVek::get_DriverOperation(IIviDriverOperation** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = this;
  AddRef();
  return S_OK;
}

HRESULT CQuelmorVek::get_Identity(IIviDriverIdentity** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = this;
  AddRef();
  return S_OK;
}

HRESULT CQuelmorVek::get_Utility(IIviDriverUtility** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = this;
  AddRef();
  return S_OK;
}

HRESULT CQuelmorVek::get_Initialized(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = IsInitialized() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQuelmorVek::get_Inputs(IQuelmorVekInputs** pVal) {
  return m_inputs->QueryInterface(IID_PPV_ARGS(pVal));
}

HRESULT CQuelmorVek::get_Trigger(IQuelmorVekTrigger** pVal) {
  return m_trigger->QueryInterface(IID_PPV_ARGS(pVal));
}

HRESULT CQuelmorVek::get_System(IQuelmorVekSystem** pVal) {
  return m_system->QueryInterface(IID_PPV_ARGS(pVal));
}

HRESULT CQuelmorVek::get_VisaSession(IUnknown** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  IMessage* session = m_instrumentIo.Session();
  if (!session) return S_OK;
  return session->QueryInterface(IID_PPV_ARGS(pVal));
}

HRESULT CQuelmorVek::get_ModelType(QuelmorVekModelTypeEnum* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = static_cast<QuelmorVekModelTypeEnum>(m_model.TypeCode);
  return S_OK;
}

HRESULT CQuelmorVek::Close() {
  // Whatever session is open is closed, also when Simulate was switched on
  // after a real Initialize (the session would otherwise stay open and locked).
  m_instrumentIo.Close();
  m_driverSession.SetExchangeTurn(nullptr);
  SetInitialized(false);
  return S_OK;
}

void CQuelmorVek::InvalidateAll() {
  if (!IsInitialized()) throw CViException(E_IVI_NOT_INITIALIZED);
  for (int i = 0; i < m_inputs->Count(); ++i) m_inputs->GetAt(i)->CacheList().InvalidateAll();
  m_trigger->CacheList().InvalidateAll();
  m_cache.InvalidateAll();
}

void CQuelmorVek::AddNodeLock() {
  // One entry per object: a later Initialize replaces it (its resource may
  // differ), so repeated sessions never fill the list.
  static constexpr std::u16string_view kNodeLock = u"NodeLock";
  SetNodeLock(nullptr);
  for (int i = 0; i < m_cache.Count(); ++i) {
    if (m_cache.GetAt(i)->Name() == kNodeLock) {
      m_cache.RemoveAt(i + CStateCacheList::kIndexBase);
      break;
    }
  }
  auto entry = std::make_unique<CStateCache>(kNodeLock, m_driverSession.ResourceDescriptor(), u"", Simulating());
  if (!m_cache.Add(entry.get())) throw CViException(E_IVI_OUT_OF_MEMORY);
  SetNodeLock(entry.release());
}
