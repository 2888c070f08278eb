// A channel: construction and attachment, protection reset, measurement,
// state questions and the children.
#include "objects/input.h"

#include <array>
#include "text/reply_scanner.h"

#include "framework/attribute_access.h"
#include "framework/instrument_io.h"
#include "framework/text.h"
#include "objects/driver_root.h"
#include "objects/memory.h"
#include "objects/programs.h"
#include "objects/pulse.h"

using vek::com::MakeObject;

namespace {

// Runs one channel: its attachment, cache entries, measurements and state queries. Attach passes
// the sessions and the root to the children and then builds the cache; Detach clears those
// pointers, after which the instrument methods here report that the driver is not initialized.
// Those methods check the root, take the session lock and select the channel, in that order,
// before they send a command. What they send depends on the model's command set and layout.
const IID& kInputIid = IidOf<IQuelmorVekInput>();

// Frame firmware up to 1.2 reports current and power per unit.
constexpr ULONG kLastPerUnitFirmware = 0x10002;

constexpr std::array<const char16_t*, 16> kPlainEntries = {
    u"Function", u"CurrentRange", u"VoltageRange", u"CurrentLimit", u"OCP",     u"OCPBehavior",
    u"PowerLimit", u"OPP",        u"OPPBehavior",  u"VoltageLevel", u"UVP",     u"Conductance",
    u"SlewRate", u"TrTf",         u"Sst_Legacy",   u"Sst_Scpi"};
// QueryState looks up StatCsum, StatQues and Sts by these names, so a name changed here must
// change there too.
constexpr std::array<const char16_t*, 4> kTimedEntries = {u"StatCsum", u"StatQues", u"Sts", u"Load"};
constexpr DWORD kTimedPeriodMs = 100;

struct MEASURE_COMMAND {
  const char* Scpi;
  const char* Legacy;  // null: not available
};
// Indexed directly by the measurement type, so the order must follow the values of
// QuelmorVekMeasurementTypeEnum. A null command makes Measure report the type as not supported.
constexpr std::array<MEASURE_COMMAND, 4> kMeasureCommands = {{
    {"MEAS:CURR?", "CURR?"},
    {"MEAS:VOLT?", "VOLT?"},
    {"MEAS:POW?", "POW?"},
    {"MEAS:ETIM?", nullptr},
}};

// Which register bit answers a state question; mask 0 on the legacy set:
// always false there without an exchange.
struct STATE_BIT {
  // Read only for the SCPI set; the legacy set has the single STS? register.
  bool Questionable;  // SCPI: QUES register, else CSUM
  unsigned ScpiMask;  // 0 with CSUM: none of the regulation bits
  unsigned LegacyMask;
};
// The union of the four regulation masks in the table below: 0x01, 0x02, 0x04 and 0x08.
constexpr unsigned kRegulationBits = 0x0F;
// Indexed directly by the state asked for, so rows must keep the order of
// QuelmorVekInputStateEnum. A new row also widens the range QueryState accepts.
constexpr std::array<STATE_BIT, 11> kStateBits = {{
    {false, 0, 0},        // unregulated
    {false, 0x01, 0},     // constant current
    {false, 0x04, 0},     // constant resistance
    {false, 0x02, 0x40},  // constant voltage
    {false, 0x08, 0x80},  // constant power
    {true, 0x002, 0x02},  // over-current
    {true, 0x001, 0x01},  // over-voltage
    {true, 0x200, 0},     // under-voltage
    {true, 0x008, 0},     // over-power
    {true, 0x010, 0x04},  // over-temperature
    {true, 0x800, 0x08},  // reverse voltage
}};

}  // namespace

// Memory and pulse objects last as long as the channel and are only pointed elsewhere by Attach
// and Detach. The programs object is made anew at each Attach.
CQuelmorVekInput::CQuelmorVekInput() {
  InitModelInfo(m_model);
  m_memory = MakeObject<CQuelmorVekMemory>();
  m_pulse = MakeObject<CQuelmorVekPulse>();
}

CQuelmorVekInput::~CQuelmorVekInput() {
  // Children a client still holds must not reach this channel any more.
  Detach();
  m_memory = nullptr;
  m_pulse = nullptr;
  m_cache.RemoveAll();
}

// Longer names are cut, not refused. The name must be final before Attach, because the cache
// entries are created with it.
void CQuelmorVekInput::SetName(std::u16string_view name) {
  m_name.assign(name.substr(0, kMaxNameLength));
}

void CQuelmorVekInput::Attach(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root) {
  CHierarchyBase<CQuelmorVek>::Attach(io, session, root);
  m_memory->Attach(io, session, root, this);
  m_pulse->Attach(io, session, root, this);
  // Programs made for an earlier attachment must not keep reaching this channel.
  if (m_programs) m_programs->Attach(nullptr, nullptr, nullptr, nullptr);
  m_programs = MakeObject<CQuelmorVekPrograms>();
  m_programs->Attach(io, session, root, this);
  // Comes after the base class has taken the session, since the entries need its resource
  // descriptor and simulation flag.
  CreateCacheEntries();
}

// Calls the base class's Attach, not the channel's own, which would make new programs and cache
// entries. The cache entries stay until the destructor or the next Attach removes them.
void CQuelmorVekInput::Detach() {
  CHierarchyBase<CQuelmorVek>::Attach(nullptr, nullptr, nullptr);
  m_memory->Attach(nullptr, nullptr, nullptr, nullptr);
  m_pulse->Attach(nullptr, nullptr, nullptr, nullptr);
  // A client may still hold the programs: they must not reach this channel.
  if (m_programs) m_programs->Attach(nullptr, nullptr, nullptr, nullptr);
  m_programs = nullptr;
}

void CQuelmorVekInput::CreateCacheEntries() {
  // Attach may run more than once; clearing first keeps the entries from doubling.
  m_cache.RemoveAll();
  const std::u16string resource = m_pSession ? m_pSession->ResourceDescriptor() : std::u16string();
  // Taken once for all the entries, so they carry the simulation state of the moment of
  // attachment.
  const bool simulated = Simulating();
  for (const char16_t* name : kPlainEntries) {
    auto entry = std::make_unique<CStateCache>(name, resource, m_name, simulated);
    // The list owns an entry once Add accepts it, hence the release. A refused entry is destroyed
    // here and no error is raised.
    if (m_cache.Add(entry.get())) entry.release();
  }
  for (const char16_t* name : kTimedEntries) {
    auto entry = std::make_unique<CTimeredStateCache>(name, resource, m_name, simulated, kTimedPeriodMs);
    if (m_cache.Add(entry.get())) entry.release();
  }
}

// A channel without a session counts as not simulating.
bool CQuelmorVekInput::Simulating() const { return m_pSession && m_pSession->CurrentOptions().Simulate; }

// The caller passes its own interface and method name so that a failure is reported under them.
// Call it with the session lock held, or another thread could select a different channel before
// the command goes out.
HRESULT CQuelmorVekInput::SelectChannel(REFIID iid, std::u16string_view method) {
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  return m_pRoot->SelectChannel(m_channel, iid, method);
}

// Firmware is packed as major and minor halves, so 0x10002 is 1.2: a frame at 1.2 is scaled, one
// at 1.3 (0x10003) is not.
bool CQuelmorVekInput::ScalesByUnitCount() const {
  return Traits().Layout == ChannelLayout::kFrame && m_pRoot && m_pRoot->FirmwareVersion() <= kLastPerUnitFirmware;
}

// IQuelmorVek is included because QueryState reports a missing initialization under that
// interface.
HRESULT CQuelmorVekInput::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IidOf<IQuelmorVekInput>() || riid == IidOf<IQuelmorVekInput2>() || riid == IidOf<IQuelmorVek>()
             ? S_OK
             : S_FALSE;
}

HRESULT CQuelmorVekInput::ResetInputProtection() {
  static constexpr std::u16string_view kMethod = u"ResetInputProtection";
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, kMethod);
  // Held until the method returns, so selection and command stay together.
  CSessionLock lock(m_pSession);
  if (HRESULT hr = SelectChannel(kInputIid, kMethod); FAILED(hr)) return hr;
  return GuardedCall(kInputIid, kMethod, [&] {
    if (!Simulating()) m_pIo->Write(Traits().Commands == CommandSet::kLegacy ? "RESET" : "INP:PROT:CLE");
  });
}

HRESULT CQuelmorVekInput::Measure(QuelmorVekMeasurementTypeEnum MeasurementType, double* pValue) {
  static constexpr std::u16string_view kMethod = u"Measure";
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = SelectChannel(kInputIid, kMethod); FAILED(hr)) return hr;
  const bool legacy = Traits().Commands == CommandSet::kLegacy;
  const LONG type = MeasurementType;
  const char* command = nullptr;
  // A client can pass a number outside the enum, so the range is tested before the table is
  // indexed. Such a number leaves the command null and ends in the same error as a measurement the
  // legacy set lacks.
  if (type >= 0 && type < static_cast<LONG>(kMeasureCommands.size()))
    command = legacy ? kMeasureCommands[type].Legacy : kMeasureCommands[type].Scpi;
  if (!command)
    return ReportError(E_IVI_VALUE_NOT_SUPPORTED, kInputIid, kMethod,
                       {ParamText(quvek::text::FormatLd(type), u"MeasurementType")});
  // The null entry means no cache entry takes part in a measurement.
  HRESULT hr = m_pRoot->GetAttributeReal(nullptr, command, pValue, 0.0, kInputIid, kMethod);
  // Only current and power are given per unit: 5 A read on a channel of three units becomes 15 A,
  // while voltage and elapsed time stay as read.
  if (SUCCEEDED(hr) && !legacy && ScalesByUnitCount() &&
      (type == QuelmorVekMeasurementCurrent || type == QuelmorVekMeasurementPower))
    *pValue *= GetUnitCount(m_model);
  return hr;
}

HRESULT CQuelmorVekInput::MeasureAll(double* pVolt, double* pCurr, double* pPow) {
  static constexpr std::u16string_view kMethod = u"MeasureAll";
  if (!m_pRoot) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, kMethod);
  if (!pVolt || !pCurr || !pPow) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = SelectChannel(kInputIid, kMethod); FAILED(hr)) return hr;
  if (Simulating()) {
    *pVolt = *pCurr = *pPow = 0.0;
    return S_OK;
  }
  if (Traits().Commands == CommandSet::kLegacy) {
    // Measure checks, locks and selects again while this method already holds the lock, so
    // CSessionLock has to allow nesting on one thread.
    for (auto [type, out] : {std::pair{QuelmorVekMeasurementVoltage, pVolt}, std::pair{QuelmorVekMeasurementCurrent, pCurr},
                             std::pair{QuelmorVekMeasurementPower, pPow}}) {
      if (HRESULT hr = Measure(type, out); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  return GuardedCall(kInputIid, kMethod, [&] {
    // By the SCPI rule for compound commands, CURR? and POW? continue under MEAS. The values must
    // be read back in this order.
    m_pIo->Write("MEAS:VOLT?;CURR?;POW?");
    const std::string reply = m_pIo->ReadWhole();
    vek::text::CReplyScanner rest(reply);
    std::array<double, 3> values{};
    // All three or none: a short reply must not pass off the caller's
    // leftovers as measurements.
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A separator is expected before the second and third values only, so "12.0;1.5;18.0" gives
      // 12 V, 1.5 A and 18 W.
      if (i > 0 && !rest.Literal(';')) m_pIo->Unexpected();
      if (!rest.Decimal(values[i])) m_pIo->Unexpected();
      // The instrument's overflow codes, mapped as the single measurement maps them.
      values[i] = MapScpiSpecialValue(values[i]);
    }
    // Nothing but the line end may follow the third.
    std::string_view tail = rest.Rest();
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.remove_suffix(1);
    if (!vek::text::IsBlankReply(tail)) m_pIo->Unexpected();
    if (ScalesByUnitCount()) {
      // The voltage in values[0] is left alone. Scaling comes before the caller's variables are
      // written, which happens last, when nothing can fail any more.
      values[1] *= GetUnitCount(m_model);
      values[2] *= GetUnitCount(m_model);
    }
    *pVolt = values[0];
    *pCurr = values[1];
    *pPow = values[2];
  });
}

HRESULT CQuelmorVekInput::QueryState(QuelmorVekInputStateEnum InputState, VARIANT_BOOL* InState) {
  static constexpr std::u16string_view kMethod = u"QueryState";
  // Asks for an initialized driver and not just an attached channel.
  if (!m_pRoot || !m_pRoot->IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, IidOf<IQuelmorVek>(), kMethod);
  if (!InState) return ReportError(E_IVI_NULL_POINTER, kInputIid, kMethod);
  CSessionLock lock(m_pSession);
  if (HRESULT hr = SelectChannel(kInputIid, kMethod); FAILED(hr)) return hr;
  const LONG state = InputState;
  // The state indexes kStateBits below, so a number outside the table must be turned away first.
  if (state < 0 || state >= static_cast<LONG>(kStateBits.size()))
    return ReportError(E_IVI_INVALID_VALUE, kInputIid, kMethod,
                       {ParamText(quvek::text::FormatLd(state), u"InputState")});
  if (Simulating()) {
    *InState = VARIANT_FALSE;
    return S_OK;
  }
  const STATE_BIT& bit = kStateBits[state];
  std::string query;
  CStateCache* entry = nullptr;
  unsigned mask = 0;
  const bool legacy = Traits().Commands == CommandSet::kLegacy;
  if (legacy) {
    if (bit.LegacyMask == 0) {
      *InState = VARIANT_FALSE;
      return S_OK;
    }
    query = "STS?";
    entry = Cache(u"Sts");
    mask = bit.LegacyMask;
  } else {
    // A frame has one register per channel: channel 3 asks STAT:QUES:INST:ISUM3:COND?, while other
    // layouts ask STAT:QUES:COND?.
    const std::string infix =
 Traits().Layout == ChannelLayout::kFrame ? ":INST:ISUM" + std::to_string(m_channel) + ":" : std::string(":");
    query = std::string(bit.Questionable ? "STAT:QUES" : "STAT:CSUM") + infix + "COND?";
    entry = Cache(bit.Questionable ? u"StatQues" : u"StatCsum");
    mask = bit.ScpiMask;
  }
  LONG reg = 0;
  HRESULT hr;
  {
    // The query also runs without a cache entry, hence the null tests around both lock calls.
    if (entry) entry->Lock();
    hr = m_pRoot->GetAttributeInt(entry, query, &reg, 0, kInputIid, kMethod);
    if (entry) entry->Unlock();
  }
  if (FAILED(hr)) return hr;
  const unsigned value = static_cast<unsigned>(reg);
  // Unregulated has no bit of its own and is true when none of the four regulation bits is set. A
  // CSUM value of 0x02 therefore means constant voltage and not unregulated, while 0x10 means
  // unregulated.
  const bool on = (!legacy && !bit.Questionable && mask == 0) ? (value & kRegulationBits) == 0 : (value & mask) != 0;
  *InState = on ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQuelmorVekInput::get_Memory(IQuelmorVekMemory** pVal) {
  return m_memory->QueryInterface(IID_PPV_ARGS(pVal));
}

HRESULT CQuelmorVekInput::get_Programs(IQuelmorVekPrograms** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Only a channel cut loose from its session has no programs.
  if (!m_programs) return ReportError(E_IVI_NOT_INITIALIZED, kInputIid, u"get_Programs");
  // CopyTo adds a reference for the caller, so the object may outlive this channel's hold on it;
  // Detach cuts its pointers for that reason.
  return m_programs.CopyTo(pVal);
}

HRESULT CQuelmorVekInput::get_Pulse(IQuelmorVekPulse** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // The pulse object exists on every channel, so the model's traits decide whether a client may
  // have it. On refusal the caller's pointer is already null.
  if (!Traits().Pulse) return ReportError(E_IVI_PROPERTY_NOT_SUPPORTED, kInputIid, u"get_Pulse");
  return m_pulse->QueryInterface(IID_PPV_ARGS(pVal));
}
