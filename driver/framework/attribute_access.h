#pragma once
// The root driver object's attribute helpers: every instrument property of
// the channel, program, memory and pulse objects reads and writes through
// them. They decide whether an exchange happens at all (simulation, cache),
// check the value's range, format the command, convert the reply, run the
// status poll, keep the cache entry in step and report every failure with the
// caller's interface and method. Beside them: the channel selection of the
// multi-channel models and the channel coupling of the frame.
//
// The root object derives from this class (or owns one) and keeps its state
// current: Initialized flag, model type, the "NodeLock" entry of its cache
// list. Every helper returns an HRESULT and has already set the error
// information on failure; none throws.
#include <atomic>
#include <string>
#include <string_view>

#include "com/guid.h"
#include "com/hresult.h"
#include "framework/driver_session.h"
#include "framework/instrument_io.h"
#include "framework/state_cache.h"
#include "sys/wintypes.h"

class CAttributeAccess {
 public:
  // Fixed-point decimals of a real written with and without a cache entry.
  static constexpr int kCachedPrecision = 5;
  static constexpr int kUncachedPrecision = 3;
  // A tolerant range check lets values this close outside a bound pass.
  static constexpr double kRangeTolerance = 1e-14;

  CAttributeAccess(CDriverSession& session, CInstrumentIo& io);
  CAttributeAccess(const CAttributeAccess&) = delete;
  CAttributeAccess& operator=(const CAttributeAccess&) = delete;

  // --- Root state the helpers read -------------------------------------
  void SetInitialized(bool initialized) { m_initialized.store(initialized, std::memory_order_release); }
  bool IsInitialized() const { return m_initialized.load(std::memory_order_acquire); }
  void SetModelType(LONG typeCode) { m_modelType = typeCode; }
  LONG ModelType() const { return m_modelType; }
  // The root list's "NodeLock" entry (null: selections are always sent).
  void SetNodeLock(CStateCache* entry) { m_nodeLock = entry; }
  CStateCache* NodeLock() const { return m_nodeLock; }
  // Channel numbers of the frame that run synchronized, one bit each.
  ULONG SynchronizedMask() const { return m_synchronizedMask; }
  void ClearSynchronizedMask() { m_synchronizedMask = 0; }

  // --- Readers ------------------------------------------------------------
  // `entry` may be null (no caching for this call); an empty `query` means
  // there is none and the default is the result. Not initialized:
  // E_IVI_NOT_INITIALIZED; no result place: E_IVI_NULL_POINTER. In simulation
  // the cached value or the default is the result (the text reader leaves
  // *value as it was). Otherwise a cached value of the reader's type answers
  // when CACHE is on; else the instrument is asked and the answer stored.
  HRESULT GetAttributeReal(CStateCache* entry, std::string_view query, double* value,
                           double defaultValue, REFIID iid, std::u16string_view method);
  HRESULT GetAttributeInt(CStateCache* entry, std::string_view query, LONG* value, LONG defaultValue,
                          REFIID iid, std::u16string_view method);
  // The reply's first line, at most 127 characters (texts over 15 are not cached).
  HRESULT GetAttributeString(CStateCache* entry, std::string_view query, std::string* value,
                             REFIID iid, std::u16string_view method);

  // --- Writers ------------------------------------------------------------
  // Not initialized: E_IVI_NOT_INITIALIZED. A value outside [minimum,
  // maximum] (only when RANGECHECK is on) or a real that is not finite
  // (always): E_IVI_INVALID_VALUE with the value as extra text, nothing
  // stored or sent. Otherwise the value is sent (then polled when
  // QUERYINSTRSTATUS is on) unless simulating or CACHE is on and the entry
  // already holds it. The entry holds no value while the value is sent and
  // holds it once the instrument took it; any failure of the exchange or the
  // poll leaves it without a value. In simulation an entry whose section could
  // not be made fails the call. A real goes out with 5 decimals when it has an
  // entry, 3 without: "CURR 1.50000" / "CURR 1.500".
  HRESULT SetAttributeReal(CStateCache* entry, std::string_view command, double value,
                           double minimum, double maximum, REFIID iid, std::u16string_view method);
  HRESULT SetAttributeInt(CStateCache* entry, std::string_view command, LONG value, LONG minimum,
                          LONG maximum, REFIID iid, std::u16string_view method);
  HRESULT SetAttributeString(CStateCache* entry, std::string_view command, std::string_view text,
                             REFIID iid, std::u16string_view method);

  // A command with no value: sent unless simulating, then polled when
  // QUERYINSTRSTATUS is on.
  HRESULT SendCommand(std::string_view command, REFIID iid, std::u16string_view method);

  // --- Channel selection and coupling ---------------------------------------
  // Selects the channel on the multi-channel models ("PATH n" on the legacy
  // models, "INST:NSEL n" on the frame; nothing elsewhere) through the
  // "NodeLock" entry, so a selection that any instance on the resource made
  // last is not sent again. The caller holds the session lock across the
  // selection and its own exchange, and must end its operation with the
  // failure when this fails (the error information then names the caller's
  // interface and method).
  [[nodiscard]] HRESULT SelectChannel(SHORT channel, REFIID iid, std::u16string_view method);
  // The same, failures reported for IQuelmorVek with an empty method name.
  [[nodiscard]] HRESULT SelectChannel(SHORT channel);

  // The frame's coupling: forgets the selection, sets or clears the channel's
  // bit of the mask, sends "INST:COUP NONE" and, when any channel from 1 to
  // 15 stays coupled, "INST:COUP CH1,CH3". Failures are reported for
  // IQuelmorVek and "put_Synchronized".
  HRESULT SetChannelCoupling(LONG channel, bool on);

  // --- Range checks (both pass when RANGECHECK is off) -----------------------
  // Exact: minimum <= value <= maximum (NaN fails). Tolerant: fails only when
  // the value lies 1e-14 or more outside a bound; NaN values and bounds pass.
  bool CheckRangeReal(double value, double minimum, double maximum, bool tolerant) const;
  bool CheckRangeInt(LONG value, LONG minimum, LONG maximum) const;

 private:
  CDriverSession& m_session;
  CInstrumentIo& m_io;
  std::atomic<bool> m_initialized{false};
  LONG m_modelType = 0;
  CStateCache* m_nodeLock = nullptr;
  ULONG m_synchronizedMask = 0;
};
