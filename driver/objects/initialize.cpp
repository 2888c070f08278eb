// Initialize: session resolution, VISA open, identification, the reset or
// stop sequence, remote enable and channel discovery (channel_discovery.cpp).
#include "com/bstr.h"
#include "framework/identification.h"
#include "objects/driver_root.h"
#include "objects/inputs.h"

namespace {

constexpr LONG kOpenTimeoutMs = 2000;
constexpr LONG kSessionTimeoutMs = 10000;
constexpr ULONG kRemoteEnableUsbFirmware = 0x10009;

}  // namespace

HRESULT CQuelmorVek::Initialize(BSTR ResourceName, VARIANT_BOOL IdQuery, VARIANT_BOOL Reset,
                                BSTR OptionString) {
  if (IsInitialized()) return ReportError(E_IVI_ALREADY_INITIALIZED, IidOf<IIviDriver>(), u"Initialize");
  const std::u16string resource(vek::com::BstrView(ResourceName));
  const std::u16string options(vek::com::BstrView(OptionString));
  bool opened = false;
  const HRESULT hr = GuardedCall(IidOf<IIviDriver>(), u"Initialize", [&] {
    m_driverSession.Resolve(kComponentName, options, resource);
    m_driverSession.CurrentOptions().RecordCoercions = false;
    // Nothing of an earlier session's instrument carries over.
    InitModelInfo(m_model);
    m_firmware = 0;
    m_modelName.clear();
    CAttributeAccess::SetModelType(0);
    if (Simulating()) {
      Simulate();
    } else {
      opened = true;
      OpenInstrument(IdQuery != 0, Reset != 0);
    }
    AddNodeLock();
    SetInitialized(true);
    InvalidateAll();
  });
  if (FAILED(hr) && opened) {
    try {
      m_instrumentIo.Close();
    } catch (...) {
    }
    m_driverSession.SetExchangeTurn(nullptr);
  }
  return hr;
}

void CQuelmorVek::OpenInstrument(bool idQuery, bool reset) {
  try {
    m_instrumentIo.Open(m_driverSession.ResourceDescriptor(), EXCLUSIVE_LOCK, kOpenTimeoutMs);
  } catch (CViException& e) {
    // The name may have been a logical name that a store that did not load
    // would have resolved: that is the cause to mend first.
    const std::u16string& problem = m_driverSession.StoreProblem();
    if (problem.empty()) throw;
    std::u16string cause =
        u"The IVI configuration store could not be loaded, so the name was not looked up as a "
        u"logical name: " +
        problem;
    if (!e.Cause().empty()) cause += u"\n" + std::u16string(e.Cause());
    e.WithCause(cause);
    throw;
  }
  m_driverSession.SetResourceDescriptor(m_instrumentIo.GetResourceName());
  // Named as the cache entries are, so every instance that shares them takes turns.
  m_driverSession.SetExchangeTurn(std::make_unique<CExchangeTurn>(m_driverSession.ResourceDescriptor()));
  const SHORT interfaceType = m_instrumentIo.QueryHardwareInterfaceType();
  ConfigureInterface(interfaceType);
  m_instrumentIo.SetTimeout(kSessionTimeoutMs);

  const HRESULT identified = IdentifyInstrument(m_instrumentIo, m_driverSession.ResourceDescriptor(), m_model,
                                                m_firmware, m_modelName);
  if (identified == E_IVI_ID_QUERY_FAILED) {
    if (idQuery) throw CViException(identified);
  } else if (FAILED(identified)) {
    throw CViException(identified);
  }
  if (m_modelName.size() > kMaxModelNameLength) m_modelName.resize(kMaxModelNameLength);
  CAttributeAccess::SetModelType(m_model.TypeCode);

  m_instrumentIo.SetTimeout(kSessionTimeoutMs);
  if (IsFrameModel(m_model.TypeCode) && interfaceType == INTF_ASRL) {
    auto serial = m_instrumentIo.SerialInterface();
    ThrowIfVisaFailed(serial ? serial->put_StopBits(ASRL_STOP_ONE) : E_VISA_INV_OBJECT);
  }
  RunSequence(reset ? Sequence::kInitializeReset : Sequence::kInitializeStop);
  SendRemoteEnable(interfaceType);
  DiscoverChannels();
  m_instrumentIo.Unlock();
}

void CQuelmorVek::ConfigureInterface(SHORT interfaceType) {
  // Failures here are not fatal: the instrument may still answer.
  if (interfaceType == INTF_GPIB) {
    if (auto gpib = m_instrumentIo.GpibInterface()) gpib->put_ReaddressingEnabled(VARIANT_TRUE);
  } else if (interfaceType == INTF_ASRL) {
    auto serial = m_instrumentIo.SerialInterface();
    if (!serial) return;
    // Stops at the first setting the line refuses.
    const bool configured =
        SUCCEEDED(serial->put_BaudRate(19200)) && SUCCEEDED(serial->put_DataBits(8)) &&
        SUCCEEDED(serial->put_StopBits(ASRL_STOP_TWO)) && SUCCEEDED(serial->put_Parity(ASRL_PAR_NONE)) &&
        SUCCEEDED(serial->put_FlowControl(ASRL_FLOW_XON_XOFF)) &&
        SUCCEEDED(serial->put_EndIn(ASRL_END_TERMCHAR)) && SUCCEEDED(serial->put_EndOut(ASRL_END_TERMCHAR));
    (void)configured;
  }
}

void CQuelmorVek::SendRemoteEnable(SHORT interfaceType) {
  if (!IsScpiModel(m_model.TypeCode)) return;
  if (interfaceType == INTF_ASRL || (interfaceType == INTF_USB && m_firmware >= kRemoteEnableUsbFirmware))
    m_instrumentIo.Write("SYST:REN 1");
}

void CQuelmorVek::ResyncSerialLink() {
  if (m_instrumentIo.HardwareInterfaceType() != INTF_ASRL) return;
  m_instrumentIo.Write("SYST:VERS?");
  m_instrumentIo.SetTerminationCharacter('0');
  // Pieces of a drain, not replies: whatever still follows is found waiting
  // by the next query.
  m_instrumentIo.ReadPart(4096);
  m_instrumentIo.SetTerminationCharacter('\n');
  m_instrumentIo.ReadPart(CInstrumentIo::kReplyLength);
}

void CQuelmorVek::Simulate() {
  InitSimulatedModel(m_model);
  m_firmware = 0;
  m_modelName = u"VEK506TA";
  CAttributeAccess::SetModelType(m_model.TypeCode);
  m_inputs->RemoveAll();
  MakeChannel(u"CH1", nullptr);
}
