/*
 * Turns a client's resource name and option string into the session's options, resource
 * descriptor, logical name and channel names, and hands the exchange turn on and back as holds of
 * the session lock begin and end. The constructor loads the IVI configuration store; Resolve then
 * reads it through ResolveFromStore and, when a step there raises StoreFailure, falls back to the
 * option string and the resource name as given. The name lists filled on the way are what
 * ResolveChannelName searches later, so Resolve has to come first. The turn functions share m_turn
 * and its flags and rely on the caller holding the session lock.
 */
#include "framework/driver_session.h"

#include <memory>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "com/variant.h"
#include "framework/text.h"
#include "ivi/iviconfig.h"
#include "visa/visacom.h"

using vek::com::Bstr;
using vek::com::ComPtr;
using vek::com::ThrowIfFailed;
using vek::com::Variant;

namespace {

// Any failure of the configuration store during resolution; its error
// information is no error of the resolution.
struct StoreFailure {
  // The default form serves a call that succeeds but yields no object; the other takes a failing
  // call's code and error record and drops both.
  StoreFailure() = default;
  StoreFailure(HRESULT, const vek::com::ErrorRecord&) {}
};

// Raises StoreFailure for a failing HRESULT and also for success with a null pointer, so callers
// may dereference the object afterwards. The object comes by reference, so the check sees the
// pointer that the call in the first argument has just stored.
template <class T>
void CheckObject(HRESULT hr, const ComPtr<T>& object) {
  ThrowIfFailed<StoreFailure>(hr);
  if (!object) throw StoreFailure{};
}

// Item cannot be deduced from the arguments, so callers spell out both types. A name the
// collection does not hold ends in StoreFailure, not in a null result.
template <class Collection, class Item>
ComPtr<Item> ItemByName(Collection* collection, std::u16string_view name) {
  ComPtr<Item> item;
  CheckObject(collection->get_Item(Variant::String(name), item.ReleaseAndGetAddressOf()), item);
  return item;
}

// Callers count positions from 1 up to and including CountOf().
template <class Collection, class Item>
ComPtr<Item> ItemAt(Collection* collection, LONG position) {
  ComPtr<Item> item;
  CheckObject(collection->get_Item(Variant::Long(position), item.ReleaseAndGetAddressOf()), item);
  return item;
}

template <class Collection>
LONG CountOf(Collection* collection) {
  LONG count = 0;
  ThrowIfFailed<StoreFailure>(collection->get_Count(&count));
  return count;
}

// Takes the getter as a member pointer so that one function reads all six flags. Any nonzero
// VARIANT_BOOL counts as true, not just VARIANT_TRUE (-1).
bool ReadFlag(IIviDriverSession* s, HRESULT (IIviDriverSession::*getter)(VARIANT_BOOL*)) {
  VARIANT_BOOL value = VARIANT_FALSE;
  ThrowIfFailed<StoreFailure>((s->*getter)(&value));
  return value != VARIANT_FALSE;
}

// "<name><number>" as the repeated-capability names are formed.
std::u16string NumberedName(std::u16string_view name, long long number) {
  return std::u16string(name) + quvek::text::FormatLd(number);
}

}  // namespace

// The header only declares this type, which keeps the store's COM interfaces out of it. The
// session's constructor and destructor must therefore stay in this file, where unique_ptr can see
// the complete type it deletes.
struct CDriverSession::StoreObjects {
  ComPtr<IIviConfigStore> Store;
  ComPtr<IIviSoftwareModule> SoftwareModule;
  ComPtr<IIviLogicalName> LogicalName;
  ComPtr<IIviDriverSession> DriverSession;
  ComPtr<IIviHardwareAsset> HardwareAsset;
  // The driver's software module was found by the last resolution.
  bool ModuleRegistered = false;
};

CDriverSession::CDriverSession() : m_store(std::make_unique<StoreObjects>()) {
  ComPtr<IIviConfigStore> store;
  const HRESULT created = CoCreateInstance(CLSID_IviConfigStore, nullptr, CLSCTX_ALL, IidOf<IIviConfigStore>(),
                                           reinterpret_cast<void**>(store.ReleaseAndGetAddressOf()));
  if (FAILED(created) || !store) {
    // Not registered is no fault (the driver works without a store); a
    // registry that cannot be read is, and says why.
    const vek::com::ErrorRecord record = vek::com::TakeErrorInfo();
    if (created != REGDB_E_CLASSNOTREG) m_storeProblem = record.description;
    return;
  }
  m_store->Store = store;
  Bstr location;
  // The problem is recorded only when a default location was obtained and loading from it failed.
  if (SUCCEEDED(store->get_ProcessDefaultLocation(location.GetAddressOf())) && FAILED(store->Deserialize(location))) {
    m_storeProblem = vek::com::TakeErrorInfo().description;
  }
  // A store that does not load stays, empty; its error is not the caller's.
  SetErrorInfo(0, nullptr);
}

CDriverSession::~CDriverSession() {
  // A turn kept for a reply nobody will read goes with the session.
  if (m_turn && m_turnHeld) m_turn->Give();
}

// Also true for a store that was created but did not load, since the constructor keeps it.
bool CDriverSession::HasConfigStore() const { return m_store && m_store->Store; }

// Only StoreFailure leads to the fallback. A CViException for a bad option string passes through
// the catch to the caller, with the current options still at their defaults.
void CDriverSession::Resolve(std::u16string_view componentName, std::u16string_view optionString,
                             std::u16string_view resourceName) {
  m_initialOptions.SetDefaults();
  m_currentOptions.SetDefaults();
  // Names of an earlier session never answer for this one.
  m_physicalNames.RemoveAll();
  m_virtualNames.RemoveAll();
  m_store->ModuleRegistered = false;
  try {
    ResolveFromStore(componentName, optionString, resourceName);
    return;
  } catch (const StoreFailure&) {
    // The store's own error is no error of the resolution.
    SetErrorInfo(0, nullptr);
  }
  // The physical names read so far and ModuleRegistered are left as they are; only the objects
  // tied to the logical name go.
  m_store->LogicalName.Reset();
  m_store->DriverSession.Reset();
  m_store->HardwareAsset.Reset();
  const HRESULT hr = ParseOptionString(optionString, m_initialOptions);
  if (FAILED(hr)) throw CViException(hr);
  m_currentOptions = m_initialOptions;
  m_resourceDescriptor = std::u16string(resourceName);
  m_logicalName.clear();
}

// Works in order through the driver's module and physical names, the logical name with its session
// and asset, the options, the descriptor, and last the virtual names. A StoreFailure leaves what
// earlier stages stored in place for Resolve to deal with.
void CDriverSession::ResolveFromStore(std::u16string_view componentName, std::u16string_view optionString,
                                      std::u16string_view resourceName) {
  StoreObjects& so = *m_store;
  if (!so.Store) throw StoreFailure{};
  IIviConfigStore* store = so.Store.Get();

  // The driver's physical channel names.
  ComPtr<IIviSoftwareModules> modules;
  CheckObject(store->get_SoftwareModules(modules.ReleaseAndGetAddressOf()), modules);
  so.SoftwareModule = ItemByName<IIviSoftwareModules, IIviSoftwareModule>(modules.Get(), componentName);
  // Set before anything later can fail. With a resource name that is no logical name, the lookup
  // below fails, yet ResolveChannelName still checks clients' names against the physical names
  // read here.
  so.ModuleRegistered = true;
  ComPtr<IIviPhysicalNames> physicalNames;
  CheckObject(so.SoftwareModule->get_PhysicalNames(physicalNames.ReleaseAndGetAddressOf()), physicalNames);
  const LONG nameCount = CountOf(physicalNames.Get());
  for (LONG i = 1; i <= nameCount; ++i) {
    auto physical = ItemAt<IIviPhysicalNames, IIviPhysicalName>(physicalNames.Get(), i);
    Bstr name;
    ThrowIfFailed<StoreFailure>(physical->get_Name(name.GetAddressOf()));
    ComPtr<IIviPhysicalRanges> ranges;
    CheckObject(physical->get_PhysicalRanges(ranges.ReleaseAndGetAddressOf()), ranges);
    const LONG rangeCount = CountOf(ranges.Get());
    if (rangeCount == 0) {
      AddPhysicalName(name.Str());
      continue;
    }
    // A name "CH" with the range 1 to 4 adds CH1, CH2, CH3 and CH4; a min above max adds nothing.
    // The counter is wider than LONG so that it can step past a max equal to the largest LONG.
    for (LONG r = 1; r <= rangeCount; ++r) {
      auto range = ItemAt<IIviPhysicalRanges, IIviPhysicalRange>(ranges.Get(), r);
      LONG min = 0, max = 0;
      ThrowIfFailed<StoreFailure>(range->get_Min(&min));
      ThrowIfFailed<StoreFailure>(range->get_Max(&max));
      // The list is bounded; a wider range stops where it is full.
      for (long long n = min; n <= max && m_physicalNames.Count() < CPhysicalNameList::kCapacity; ++n)
        AddPhysicalName(NumberedName(name.View(), n));
    }
  }

  // The logical name, its driver session and hardware asset.
  ComPtr<IIviLogicalNames> logicalNames;
  CheckObject(store->get_LogicalNames(logicalNames.ReleaseAndGetAddressOf()), logicalNames);
  so.LogicalName = ItemByName<IIviLogicalNames, IIviLogicalName>(logicalNames.Get(), resourceName);
  ComPtr<IIviSession> session;
  CheckObject(so.LogicalName->get_Session(session.ReleaseAndGetAddressOf()), session);
  // The logical name yields a general session; one that does not offer the driver session
  // interface counts as a store failure.
  CheckObject(session.As(std::addressof(so.DriverSession)), so.DriverSession);
  IIviDriverSession* ds = so.DriverSession.Get();
  CheckObject(ds->get_HardwareAsset(so.HardwareAsset.ReleaseAndGetAddressOf()), so.HardwareAsset);

  // The session's settings, then the option string over them.
  m_initialOptions.RangeCheck = ReadFlag(ds, &IIviDriverSession::get_RangeCheck);
  m_initialOptions.QueryInstrStatus = ReadFlag(ds, &IIviDriverSession::get_QueryInstrStatus);
  m_initialOptions.Cache = ReadFlag(ds, &IIviDriverSession::get_Cache);
  m_initialOptions.Simulate = ReadFlag(ds, &IIviDriverSession::get_Simulate);
  m_initialOptions.RecordCoercions = ReadFlag(ds, &IIviDriverSession::get_RecordCoercions);
  m_initialOptions.InterchangeCheck = ReadFlag(ds, &IIviDriverSession::get_InterchangeCheck);
  Bstr driverSetup;
  ThrowIfFailed<StoreFailure>(ds->get_DriverSetup(driverSetup.GetAddressOf()));
  // A null string is kept as no value, which stays distinct from an empty setup string.
  if (driverSetup.Get())
    m_initialOptions.DriverSetup = driverSetup.Str();
  else
    m_initialOptions.DriverSetup.reset();
  // A bad option string is no store failure: the resolution ends here.
  const HRESULT hr = ParseOptionString(optionString, m_initialOptions);
  if (FAILED(hr)) throw CViException(hr);
  m_currentOptions = m_initialOptions;

  // Both strings are read into locals first, so a failure of either call leaves the two members
  // untouched.
  Bstr descriptor;
  ThrowIfFailed<StoreFailure>(so.HardwareAsset->get_IOResourceDescriptor(descriptor.GetAddressOf()));
  Bstr logicalName;
  ThrowIfFailed<StoreFailure>(so.LogicalName->get_Name(logicalName.GetAddressOf()));
  m_resourceDescriptor = descriptor.Str();
  m_logicalName = logicalName.Str();

  // Virtual channel names of the session.
  ComPtr<IIviVirtualNames> virtualNames;
  CheckObject(ds->get_VirtualNames(virtualNames.ReleaseAndGetAddressOf()), virtualNames);
  const LONG virtualCount = CountOf(virtualNames.Get());
  for (LONG i = 1; i <= virtualCount; ++i) {
    auto virtualName = ItemAt<IIviVirtualNames, IIviVirtualName>(virtualNames.Get(), i);
    Bstr name, mapTo;
    ThrowIfFailed<StoreFailure>(virtualName->get_Name(name.GetAddressOf()));
    ThrowIfFailed<StoreFailure>(virtualName->get_MapTo(mapTo.GetAddressOf()));
    ComPtr<IIviVirtualRanges> ranges;
    CheckObject(virtualName->get_VirtualRanges(ranges.ReleaseAndGetAddressOf()), ranges);
    const LONG rangeCount = CountOf(ranges.Get());
    if (rangeCount == 0) {
      AddVirtualName(name.Str(), mapTo.Str());
      continue;
    }
    // Virtual and physical numbers advance together from min and start. "IN" with the range 1 to
    // 3, mapped to "CH" starting at 5, gives IN1 to CH5, IN2 to CH6 and IN3 to CH7.
    for (LONG r = 1; r <= rangeCount; ++r) {
      auto range = ItemAt<IIviVirtualRanges, IIviVirtualRange>(ranges.Get(), r);
      LONG min = 0, max = 0, start = 0;
      ThrowIfFailed<StoreFailure>(range->get_Min(&min));
      ThrowIfFailed<StoreFailure>(range->get_Max(&max));
      ThrowIfFailed<StoreFailure>(range->get_StartingPhysicalIndex(&start));
      long long physical = start;
      for (long long k = min; k <= max && m_virtualNames.Count() < CVirtualNameList::kCapacity; ++k, ++physical)
        AddVirtualName(NumberedName(name.View(), k), NumberedName(mapTo.View(), physical));
    }
  }
}

// The list owns the entry only once Add returns true. When the list is full, the unique_ptr still
// owns it and deletes it, and the name is dropped without an error.
void CDriverSession::AddPhysicalName(std::u16string name) {
  auto entry = std::make_unique<CPhysicalName>(std::move(name));
  if (m_physicalNames.Add(entry.get())) entry.release();
}

// Ownership passes as in AddPhysicalName. Duplicates are stored too, but Find answers with the
// first.
void CDriverSession::AddVirtualName(std::u16string virtualName, std::u16string physicalName) {
  auto entry = std::make_unique<CVirtualName>(std::move(virtualName), std::move(physicalName));
  if (m_virtualNames.Add(entry.get())) entry.release();
}

std::u16string CDriverSession::ResolveChannelName(std::u16string_view name) const {
  if (name.empty()) return {};
  // Without a store, or with a store that does not know this driver, the
  // client's names are the instrument's names.
  if (!m_store || !m_store->Store || !m_store->ModuleRegistered) return std::u16string(name);
  // Virtual names go first, so one spelled like a physical name hides it. The result has the
  // store's letter case, not the client's: "ch3" finds "CH3" and returns that. A virtual name's
  // target is not looked up among the physical names.
  if (const CVirtualName* v = m_virtualNames.Find(name)) return v->PhysicalName();
  if (const CPhysicalName* p = m_physicalNames.Find(name)) return p->Name();
  throw CViException(E_IVI_UNKNOWN_CHANNEL_NAME);
}

// Locks the mutex directly rather than through CSessionLock, so this does not count as a hold. The
// old turn must be given back before it is replaced, while m_turn still points to it; GiveTurn
// also clears the flags, so the new turn starts as not held.
void CDriverSession::SetExchangeTurn(std::unique_ptr<CExchangeTurn> turn) {
  std::lock_guard<vek::sys::RecursiveMutex> lock(m_lock);
  if (m_turnHeld) GiveTurn();
  m_keepTurn = false;
  m_turn = std::move(turn);
}

// Reached only with a turn set, inside a hold, when the turn is not held or is merely kept. If
// Resume succeeds, m_turnHeld is still true from the earlier hold; if not, the turn is asked for
// afresh without waiting.
bool CDriverSession::TryTakeTurnNow() {
  if (m_turnKept) {
    m_turnKept = false;
    if (m_turn->Resume()) return true;
    // Kept longer than it said: a waiter took it over.
    m_turnHeld = false;
  }
  m_turnHeld = m_turn->Take(0);
  return m_turnHeld;
}

// The first call also covers having no turn at all, so m_turn is not null below it.
void CDriverSession::TakeExchangeTurn(LONG timeoutMs) {
  if (TryTakeExchangeTurn()) return;
  if (!m_turn->Take(timeoutMs))
    throw CViException(E_VISA_TMO).WithCause(
        u"Another program's exchange with the instrument did not end within the time-out.");
  m_turnHeld = true;
}

// Called by LeaveHold when the outermost hold ends with the turn held. A kept turn has m_turnHeld
// and m_turnKept both true, and that pair sends the next TryTakeExchangeTurn through Resume.
void CDriverSession::EndHoldWithTurn() {
  if (!m_keepTurn) return GiveTurn();
  if (m_turnKept) return;  // kept from before, not used in this hold
  m_turn->Keep(m_keepMs);
  m_turnKept = true;
}

// Needs a turn to be set; callers ensure this by checking m_turnHeld, which becomes true only
// after a successful Take.
void CDriverSession::GiveTurn() {
  m_turnHeld = false;
  m_turnKept = false;
  m_turn->Give();
}
