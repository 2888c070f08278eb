#include "framework/attribute_access.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "com/bstr.h"
#include "framework/errors.h"
#include "framework/instrument_status.h"
#include "framework/model_info.h"
#include "framework/text.h"
#include "ivi/ividriver.h"
#include "quelmorvek/quelmorvek.h"

namespace {

// Selection and coupling failures name the root interface.
const IID& kRootInterface = IidOf<IQuelmorVek>();

constexpr LONG kMaxSelectableChannel = 255;
// Only these channel numbers can be listed in a coupling command.
constexpr LONG kFirstCoupledChannel = 1;
constexpr LONG kLastCoupledChannel = 15;

std::string_view SelectCommandFor(LONG typeCode) { return TraitsOf(typeCode).SelectCommand; }

// A simulated session keeps its values in the entries alone: without its
// section an entry would answer the default as if it had been set.
void RequireSection(const CStateCache* entry, const DRIVER_OPTIONS& options) {
  if (!entry || !options.Simulate || entry->HasSection()) return;
  const int error = entry->SectionError();
  const HRESULT code = (error == EMFILE || error == ENFILE) ? E_IVI_TOO_MANY_OPEN_FILES
                       : (error == ENOMEM || error == ENOSPC) ? E_IVI_OUT_OF_MEMORY
                                                              : E_IVI_CANNOT_RECOVER;
  throw CViException(code, u"The simulated value of " + entry->Name() +
                               u" has no place to be kept (the shared cache entry could not be made: " +
                               vek::com::Utf8ToUtf16(std::strerror(error)) + u").");
}

// Writes through an entry: decides whether the value goes out (simulating:
// never; CACHE on: only when it changed) and keeps the entry in step. The
// entry holds no value while the value is on its way and takes it only once
// the instrument did, so a failure leaves it empty and the same value is sent
// again next time.
template <class Fn>
void WriteThrough(CDriverSession& session, CStateCache* entry, const CACHE_RECORD& record, Fn&& exchange) {
  const DRIVER_OPTIONS& options = session.CurrentOptions();
  RequireSection(entry, options);
  const CStateCache::Pending pending = entry ? entry->BeginStore(record) : CStateCache::Pending{};
  if (options.Simulate) {
    if (entry) entry->CompleteStore(pending, record);
    return;
  }
  if (entry && options.Cache && !pending.changed) return;
  exchange();
  if (entry) entry->CompleteStore(pending, record);
}

}  // namespace

CAttributeAccess::CAttributeAccess(CDriverSession& session, CInstrumentIo& io)
    : m_session(session), m_io(io) {}

// --- Readers ---------------------------------------------------------------

namespace {

// Whether a value the entry holds answers a read as it stands (simulating,
// or the cache on). Such a read needs no session lock: the entry hands out
// whole values the instrument took only (a write in progress, in this process
// or another, leaves it empty).
bool AnswersFromEntry(const CStateCache* entry, const DRIVER_OPTIONS& options) {
  return entry && (options.Simulate || options.Cache);
}

// The number readers differ only in the entry's type and the query used.
// Everything but the answer from the entry stays out of line, so that answer
// costs no more than the entry's read.
template <class T, class Get, class Query, class Record>
[[gnu::noinline]] void ReadNumberLocked(CDriverSession& session, CStateCache* entry, T* value, T defaultValue, Get get,
                                        Query query, Record record) {
  CSessionLock lock(session);
  const DRIVER_OPTIONS& options = session.CurrentOptions();
  RequireSection(entry, options);
  bool cached = false;
  const T held = entry ? get(*entry, &cached) : T{};
  if (options.Simulate) {
    *value = cached ? held : defaultValue;
    return;
  }
  if (cached && options.Cache) {
    *value = held;
    return;
  }
  // A store begun elsewhere while the query runs wins over this answer.
  const CStateCache::Pending fill = entry ? entry->BeginFill() : CStateCache::Pending{};
  const T read = query(defaultValue);
  if (entry) entry->CompleteStore(fill, record(read));
  *value = read;
}

template <class T, class Peek, class Get, class Query, class Record>
void ReadNumber(CDriverSession& session, CStateCache* entry, T* value, T defaultValue, Peek peek, Get get,
                Query query, Record record) {
  if (AnswersFromEntry(entry, session.CurrentOptions()) && peek(*entry, value)) return;
  ReadNumberLocked(session, entry, value, defaultValue, get, query, record);
}

}  // namespace

HRESULT CAttributeAccess::GetAttributeReal(CStateCache* entry, std::string_view query, double* value,
                                           double defaultValue, REFIID iid,
                                           std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  if (!value) return ReportError(E_IVI_NULL_POINTER, iid, method);
  return GuardedCall(iid, method, [&] {
    ReadNumber<double>(
        m_session, entry, value, defaultValue, [](const CStateCache& e, double* v) { return e.PeekReal(v); },
        [](CStateCache& e, bool* valid) { return e.GetReal(valid); },
        [&](double fallback) { return query.empty() ? fallback : m_io.QueryReal(query); },
        &CStateCache::RealRecord);
  });
}

HRESULT CAttributeAccess::GetAttributeInt(CStateCache* entry, std::string_view query, LONG* value,
                                          LONG defaultValue, REFIID iid, std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  if (!value) return ReportError(E_IVI_NULL_POINTER, iid, method);
  return GuardedCall(iid, method, [&] {
    ReadNumber<LONG>(
        m_session, entry, value, defaultValue, [](const CStateCache& e, LONG* v) { return e.PeekInt(v); },
        [](CStateCache& e, bool* valid) { return e.GetInt(valid); },
        [&](LONG fallback) { return query.empty() ? fallback : m_io.QueryInt(query); },
        &CStateCache::IntRecord);
  });
}

HRESULT CAttributeAccess::GetAttributeString(CStateCache* entry, std::string_view query,
                                             std::string* value, REFIID iid,
                                             std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  if (!value) return ReportError(E_IVI_NULL_POINTER, iid, method);
  return GuardedCall(iid, method, [&] {
    bool cached = false;
    if (AnswersFromEntry(entry, m_session.CurrentOptions())) {
      const std::u16string held = entry->GetString(&cached);
      if (cached) {
        *value = quvek::text::Narrow(held);
        return;
      }
    }
    CSessionLock lock(m_session);
    const DRIVER_OPTIONS& options = m_session.CurrentOptions();
    RequireSection(entry, options);
    const std::u16string held = entry ? entry->GetString(&cached) : std::u16string();
    if (options.Simulate) {
      if (cached) *value = quvek::text::Narrow(held);
      return;
    }
    if (cached && options.Cache) {
      *value = quvek::text::Narrow(held);
      return;
    }
    if (query.empty()) return;  // no query: the caller's default stays
    const CStateCache::Pending fill = entry ? entry->BeginFill() : CStateCache::Pending{};
    std::string read = m_io.QueryString(query);
    if (entry) entry->CompleteStore(fill, CStateCache::TextRecord(quvek::text::Widen(read)));
    *value = std::move(read);
  });
}

// --- Writers ---------------------------------------------------------------

HRESULT CAttributeAccess::SetAttributeReal(CStateCache* entry, std::string_view command, double value,
                                           double minimum, double maximum, REFIID iid,
                                           std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  // A number that is not finite has no place on the wire, range check or not.
  if (!std::isfinite(value) || !CheckRangeReal(value, minimum, maximum, true))
    return ReportError(E_IVI_INVALID_VALUE, iid, method, {quvek::text::FormatLf(value)});
  return GuardedCall(iid, method, [&] {
    CSessionLock lock(m_session);
    WriteThrough(m_session, entry, CStateCache::RealRecord(value), [&] {
      m_io.WriteReal(command, entry ? kCachedPrecision : kUncachedPrecision, value);
      PollInstrumentStatus(m_io, m_session, m_modelType);
    });
  });
}

HRESULT CAttributeAccess::SetAttributeInt(CStateCache* entry, std::string_view command, LONG value,
                                          LONG minimum, LONG maximum, REFIID iid,
                                          std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  if (!CheckRangeInt(value, minimum, maximum))
    return ReportError(E_IVI_INVALID_VALUE, iid, method, {quvek::text::FormatLd(value)});
  return GuardedCall(iid, method, [&] {
    CSessionLock lock(m_session);
    WriteThrough(m_session, entry, CStateCache::IntRecord(value), [&] {
      m_io.WriteInt(command, value);
      PollInstrumentStatus(m_io, m_session, m_modelType);
    });
  });
}

HRESULT CAttributeAccess::SetAttributeString(CStateCache* entry, std::string_view command,
                                             std::string_view text, REFIID iid,
                                             std::u16string_view method) {
  if (!IsInitialized()) return ReportError(E_IVI_NOT_INITIALIZED, iid, method);
  return GuardedCall(iid, method, [&] {
    CSessionLock lock(m_session);
    WriteThrough(m_session, entry, CStateCache::TextRecord(quvek::text::Widen(text)), [&] {
      m_io.WriteString(command, text);
      PollInstrumentStatus(m_io, m_session, m_modelType);
    });
  });
}

HRESULT CAttributeAccess::SendCommand(std::string_view command, REFIID iid, std::u16string_view method) {
  return GuardedCall(iid, method, [&] {
    CSessionLock lock(m_session);
    if (m_session.CurrentOptions().Simulate) return;
    m_io.Write(command);
    PollInstrumentStatus(m_io, m_session, m_modelType);
  });
}

// --- Channel selection and coupling ------------------------------------------

HRESULT CAttributeAccess::SelectChannel(SHORT channel, REFIID iid, std::u16string_view method) {
  const std::string_view command = SelectCommandFor(m_modelType);
  if (command.empty()) return S_OK;
  // The entry tells which channel any program on the resource selected last;
  // under the exchange turn no other program can change it before the
  // caller's own exchange.
  if (!m_session.CurrentOptions().Simulate)
    if (const HRESULT hr = GuardedCall(iid, method, [&] { m_io.TakeTurn(); }); FAILED(hr)) return hr;
  return SetAttributeInt(m_nodeLock, command, channel, 0, kMaxSelectableChannel, iid, method);
}

HRESULT CAttributeAccess::SelectChannel(SHORT channel) {
  return SelectChannel(channel, kRootInterface, u"");
}

HRESULT CAttributeAccess::SetChannelCoupling(LONG channel, bool on) {
  return GuardedCall(kRootInterface, u"put_Synchronized", [&] {
    CSessionLock lock(m_session);
    if (m_nodeLock) m_nodeLock->Invalidate();
    const ULONG bit = 1u << static_cast<unsigned>(((channel % 32) + 32) % 32);
    m_synchronizedMask = on ? (m_synchronizedMask | bit) : (m_synchronizedMask & ~bit);
    // Sent in simulation too: simulation may have been switched on after a
    // real Initialize, and the frame must not stay coupled.
    m_io.Write("INST:COUP NONE");
    if (m_synchronizedMask == 0) return;
    std::string coupled;
    for (LONG n = kFirstCoupledChannel; n <= kLastCoupledChannel; ++n) {
      if ((m_synchronizedMask & (1u << n)) == 0) continue;
      coupled.append(coupled.empty() ? "CH" : ",CH").append(quvek::text::Narrow(quvek::text::FormatLd(n)));
    }
    if (!coupled.empty()) m_io.WriteString("INST:COUP", coupled);
  });
}

// --- Range checks ------------------------------------------------------------

bool CAttributeAccess::CheckRangeReal(double value, double minimum, double maximum, bool tolerant) const {
  if (!m_session.CurrentOptions().RangeCheck) return true;
  if (!tolerant) return minimum <= value && value <= maximum;
  // Comparisons with NaN are false, so NaN values and bounds pass here.
  return !(minimum - value >= kRangeTolerance) && !(value - maximum >= kRangeTolerance);
}

bool CAttributeAccess::CheckRangeInt(LONG value, LONG minimum, LONG maximum) const {
  if (!m_session.CurrentOptions().RangeCheck) return true;
  return minimum <= value && value <= maximum;
}
