// Initialize: session resolution, VISA open, identification, the reset or
// stop sequence, remote enable and channel discovery (channel_discovery.cpp).
#include <array>
#include <chrono>
#include <thread>

#include "com/bstr.h"
#include "framework/identification.h"
#include "objects/driver_root.h"
#include "objects/inputs.h"

namespace {

constexpr LONG kOpenTimeoutMs = 2000;
constexpr LONG kSessionTimeoutMs = 10000;
constexpr auto kResetSettleTime = std::chrono::milliseconds(1000);
constexpr ULONG kRemoteEnableUsbFirmware = 0x10009;

bool IsFrame(LONG t) { return t == kModelType0Y; }

enum class Action {
  kWrite,              // the text as one command
  kSettle,             // the fixed wait after "*RST"
  kResync,             // drain the frame's serial link
  kClearMask,          // forget the synchronized channels
  kStopProgram,        // "PROG:EXEC?", and unless it answers STOP, stop it
  kShortOffInCcOrCr,   // ":FUNC:MODE?", and in a CC or CR mode ":INP:SHOR 0"
};

struct Step {
  Action action;
  const char* text = nullptr;
};

struct SequenceRow {
  bool (*applies)(LONG type);
  std::array<Step, 4> steps;
};

using Sequence = std::array<SequenceRow, 6>;

constexpr Step W(const char* text) { return {Action::kWrite, text}; }

// Reset true: reset the instrument to its defaults.
const Sequence kResetSequence = {{
    {IsScpiModel, {{W("*RST"), {Action::kSettle}}}},
    {IsSingleChannelScpiModel, {{W("*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0")}}},
    {IsFrame, {{{Action::kResync}, W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}}}},
    {IsLegacyModel, {{W("STOP; EXECUTE 0;RCLALL 0@@")}}},
    {nullptr, {}},
    {nullptr, {}},
}};

// Reset false: stop whatever runs and keep the settings.
const Sequence kStopSequence = {{
    {IsScpiModel, {{{Action::kStopProgram}, W("ABOR")}}},
    {IsFrame, {{W("INST:COUP NONE"), {Action::kClearMask}}}},
    {IsLegacyModel, {{W("EXECUTE 0"), W("SW 0"), W("TRIGSTOP")}}},
    {IsFrame, {{W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}}}},
    {IsSingleChannelScpiModel, {{W("*CLS;:STAT:PRES"), {Action::kShortOffInCcOrCr}}}},
    {IsLegacyModel, {{W("CLR@@")}}},
}};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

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
  }
  return hr;
}

void CQuelmorVek::OpenInstrument(bool idQuery, bool reset) {
  m_instrumentIo.Open(m_driverSession.ResourceDescriptor(), EXCLUSIVE_LOCK, kOpenTimeoutMs);
  m_driverSession.SetResourceDescriptor(m_instrumentIo.GetResourceName());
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
  if (m_model.TypeCode == kModelType0Y && interfaceType == INTF_ASRL) {
    auto serial = m_instrumentIo.SerialInterface();
    ThrowIfVisaFailed(serial ? serial->put_StopBits(ASRL_STOP_ONE) : E_VISA_INV_OBJECT);
  }
  RunResetSequence(reset);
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

void CQuelmorVek::RunResetSequence(bool reset) {
  const LONG type = m_model.TypeCode;
  for (const SequenceRow& row : reset ? kResetSequence : kStopSequence) {
    if (!row.applies || !row.applies(type)) continue;
    for (const Step& step : row.steps) {
      switch (step.action) {
        case Action::kWrite:
          if (step.text) m_instrumentIo.Write(step.text);
          break;
        case Action::kSettle:
          std::this_thread::sleep_for(kResetSettleTime);
          break;
        case Action::kResync:
          ResyncSerialLink();
          break;
        case Action::kClearMask:
          ClearSynchronizedMask();
          break;
        case Action::kStopProgram: {
          m_instrumentIo.Write("PROG:EXEC?");
          if (!StartsWith(m_instrumentIo.Read(), "STOP")) m_instrumentIo.Write("PROG:STAT STOP;:INP 0");
          break;
        }
        case Action::kShortOffInCcOrCr: {
          m_instrumentIo.Write(":FUNC:MODE?");
          const std::string mode = m_instrumentIo.Read();
          if (StartsWith(mode, "CC") || StartsWith(mode, "CR")) m_instrumentIo.Write(":INP:SHOR 0");
          break;
        }
      }
    }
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
  m_instrumentIo.Read(4096);
  m_instrumentIo.SetTerminationCharacter('\n');
  m_instrumentIo.Read();
}

void CQuelmorVek::Simulate() {
  InitSimulatedModel(m_model);
  m_firmware = 0;
  m_modelName = u"VEK506TA";
  CAttributeAccess::SetModelType(m_model.TypeCode);
  m_inputs->RemoveAll();
  MakeChannel(u"CH1", nullptr);
}
