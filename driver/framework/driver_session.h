#pragma once
// The driver session: the option records, the resource descriptor and
// logical name resolved through the IVI configuration store, the channel
// names the store defines, the instrument error list and the session lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/collections.h"
#include "framework/errors.h"
#include "framework/exchange_turn.h"
#include "framework/instrument_errors.h"
#include "sys/recursive_mutex.h"

// One option flag. Cached reads look at the flags without the session lock,
// so each is read and written atomically; copying a record copies the values.
class OptionFlag {
 public:
  constexpr OptionFlag(bool value = false) noexcept : m_value(value) {}
  OptionFlag(const OptionFlag& other) noexcept : m_value(static_cast<bool>(other)) {}
  OptionFlag& operator=(const OptionFlag& other) noexcept { return *this = static_cast<bool>(other); }
  OptionFlag& operator=(bool value) noexcept {
    m_value.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator bool() const noexcept { return m_value.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> m_value;
};

// One record of the session options.
struct DRIVER_OPTIONS {
  OptionFlag RangeCheck = true;
  OptionFlag QueryInstrStatus = false;
  OptionFlag Cache = true;
  OptionFlag Simulate = false;
  OptionFlag RecordCoercions = false;
  OptionFlag InterchangeCheck = false;
  std::optional<std::u16string> DriverSetup;  // none: null

  void SetDefaults() { *this = DRIVER_OPTIONS(); }
};

// A physical repeated-capability name (for example "CH3").
class CPhysicalName {
 public:
  explicit CPhysicalName(std::u16string name) : m_name(std::move(name)) {}
  const std::u16string& Name() const { return m_name; }

 private:
  std::u16string m_name;
};

// A virtual name and the physical name it stands for.
class CVirtualName {
 public:
  CVirtualName(std::u16string virtualName, std::u16string physicalName)
      : m_virtual(std::move(virtualName)), m_physical(std::move(physicalName)) {}
  const std::u16string& Name() const { return m_virtual; }
  const std::u16string& PhysicalName() const { return m_physical; }

 private:
  std::u16string m_virtual;
  std::u16string m_physical;
};

class CPhysicalNameList : public CNamedCollection<CPhysicalName, 256, 1> {};
class CVirtualNameList : public CNamedCollection<CVirtualName, 256, 1> {};

class CDriverSession {
 public:
  // Option-string bounds: at most this many tokens, and values of at most
  // this many characters (more gives E_IVI_BAD_OPTION_VALUE).
  static constexpr int kMaxOptionTokens = 16;
  static constexpr std::size_t kMaxOptionText = 255;

  // Creates the configuration store and loads it from its process default
  // location (a store that cannot be created stays absent).
  CDriverSession();
  ~CDriverSession();
  CDriverSession(const CDriverSession&) = delete;
  CDriverSession& operator=(const CDriverSession&) = delete;

  // Fills both option records, the descriptor, the logical name and the name
  // lists from the store and the option string. Throws CViException with the
  // option parser's code.
  void Resolve(std::u16string_view componentName, std::u16string_view optionString,
               std::u16string_view resourceName);

  // Lays an option string over a record; S_OK or E_IVI_MISSING_OPTION_NAME,
  // E_IVI_MISSING_OPTION_VALUE, E_IVI_BAD_OPTION_NAME, E_IVI_BAD_OPTION_VALUE.
  // Tokens before a failing one stay applied.
  static HRESULT ParseOptionString(std::u16string_view optionString, DRIVER_OPTIONS& options);

  // The DriverSetup sub-option "name(value)" of the current options, matched
  // as a whole word. Without caseSensitive both are compared in upper case
  // and the value comes back in upper case.
  bool GetDriverSetupOption(std::u16string_view name, std::u16string& value, bool caseSensitive) const;
  static bool FindDriverSetupOption(std::u16string_view driverSetup, std::u16string_view name,
                                    std::u16string& value, bool caseSensitive);

  // The physical channel name for a client's name: empty for empty; the name
  // itself without a store or when the driver is not registered in it;
  // otherwise a virtual then a physical name (ignoring case), else
  // E_IVI_UNKNOWN_CHANNEL_NAME is thrown.
  std::u16string ResolveChannelName(std::u16string_view name) const;

  // Why the configuration store could not be created or loaded (its own
  // words: the file, what is wrong, how to repair it); empty when it loaded
  // or is simply not installed. A name that then fails to open may have been
  // a logical name, so the open's failure says this too.
  const std::u16string& StoreProblem() const { return m_storeProblem; }

  DRIVER_OPTIONS& InitialOptions() { return m_initialOptions; }
  DRIVER_OPTIONS& CurrentOptions() { return m_currentOptions; }
  const DRIVER_OPTIONS& InitialOptions() const { return m_initialOptions; }
  const DRIVER_OPTIONS& CurrentOptions() const { return m_currentOptions; }

  const std::u16string& ResourceDescriptor() const { return m_resourceDescriptor; }
  void SetResourceDescriptor(std::u16string descriptor) { m_resourceDescriptor = std::move(descriptor); }
  const std::u16string& LogicalName() const { return m_logicalName; }

  bool HasConfigStore() const;
  const CPhysicalNameList& PhysicalNames() const { return m_physicalNames; }
  const CVirtualNameList& VirtualNames() const { return m_virtualNames; }
  CInstrumentSpecificErrorList& InstrumentErrors() { return m_errors; }

  // The session lock: re-entrant; every instrument exchange holds it.
  vek::sys::RecursiveMutex& Mutex() { return m_lock; }

  // The turn of the resource's exchanges among all driver instances on it
  // (exchange_turn.h), from the open of a session to its close; none while
  // simulating. The first exchange under a hold of the session lock takes
  // it, and the end of that hold gives it back, so what the hold's owner
  // sends and reads stays together; a client's own query keeps it until its
  // reply is read (KeepExchangeTurn).
  void SetExchangeTurn(std::unique_ptr<CExchangeTurn> turn);
  // Under the session lock, before a message goes out or a reply is read:
  // true when the turn is had (or none is needed: no turn, outside a hold,
  // which only Initialize's exchanges are, under the resource's VISA lock).
  bool TryTakeExchangeTurn() {
    return !m_turn || m_holds == 0 || (m_turnHeld && !m_turnKept) || TryTakeTurnNow();
  }
  // The same, waiting at most `timeoutMs` (negative: without end), else
  // E_VISA_TMO.
  void TakeExchangeTurn(LONG timeoutMs);
  // Whether the end of the hold keeps the turn, for a reply still to be read
  // by a later call: at most `timeoutMs` more (negative: until the next call).
  void KeepExchangeTurn(bool keep, LONG timeoutMs = 0) {
    m_keepTurn = keep;
    m_keepMs = timeoutMs;
  }
  void EnterHold() { ++m_holds; }
  void LeaveHold() {
    if (--m_holds == 0 && m_turnHeld) EndHoldWithTurn();
  }

 private:
  struct StoreObjects;

  void ResolveFromStore(std::u16string_view componentName, std::u16string_view optionString,
                        std::u16string_view resourceName);
  void AddPhysicalName(std::u16string name);
  void AddVirtualName(std::u16string virtualName, std::u16string physicalName);

  DRIVER_OPTIONS m_initialOptions;
  DRIVER_OPTIONS m_currentOptions;
  std::u16string m_resourceDescriptor;
  std::u16string m_logicalName;
  std::unique_ptr<StoreObjects> m_store;
  std::u16string m_storeProblem;
  CPhysicalNameList m_physicalNames;
  CVirtualNameList m_virtualNames;
  CInstrumentSpecificErrorList m_errors;
  vek::sys::RecursiveMutex m_lock;

  bool TryTakeTurnNow();
  void EndHoldWithTurn();
  void GiveTurn();
  // Under m_lock: its holds, whether the session has the turn, and whether
  // it keeps it between holds.
  std::unique_ptr<CExchangeTurn> m_turn;
  int m_holds = 0;
  bool m_turnHeld = false;
  bool m_turnKept = false;
  bool m_keepTurn = false;
  LONG m_keepMs = 0;
};

// Holds the session lock for a scope (nothing without a session).
class CSessionLock {
 public:
  explicit CSessionLock(CDriverSession* session) : m_session(session) {
    if (!m_session) return;
    m_session->Mutex().lock();
    m_session->EnterHold();
  }
  explicit CSessionLock(CDriverSession& session) : CSessionLock(&session) {}
  ~CSessionLock() {
    if (!m_session) return;
    m_session->LeaveHold();
    m_session->Mutex().unlock();
  }
  CSessionLock(const CSessionLock&) = delete;
  CSessionLock& operator=(const CSessionLock&) = delete;

 private:
  CDriverSession* m_session;
};
