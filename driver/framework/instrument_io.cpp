#include "framework/instrument_io.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "com/activation.h"
#include "com/bstr.h"
#include "text/reply_scanner.h"
#include "framework/driver_session.h"
#include "framework/text.h"
#include "framework/visa_cause.h"
#include "text/byte_text.h"
#include "text/number_text.h"

namespace {

// Resource managers in the order they are tried.
constexpr const char16_t* kResourceManagers[] = {u"VISA.GlobalRM", u"AgilentRM.SRMCls"};

// The SCPI special values (9.9e37 overrange, 9.91e37 not a number).
constexpr double kScpiInfinity = 9.9e37;
constexpr double kScpiNotANumber = 9.91e37;
constexpr double kSpecialTolerance = 1e-14;

constexpr std::size_t kMaxFirstLine = 127;

// Stale input is read in pieces of this size while the session resyncs.
constexpr LONG kDiscardLength = 4096;

// An owed identification reply older than this many session time-outs is
// taken as lost: the instrument was reset or switched off before answering.
constexpr int kOwedLifetimeTimeouts = 4;
constexpr std::chrono::milliseconds kMinOwedLifetime{2000};

bool HasQuery(std::string_view command) { return command.find('?') != std::string_view::npos; }

// The last unit of a compound message, without blanks and line ends.
std::string_view LastUnit(std::string_view command) {
  const std::size_t semicolon = command.rfind(';');
  if (semicolon != std::string_view::npos) command.remove_prefix(semicolon + 1);
  const std::size_t first = command.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = command.find_last_not_of(" \t\r\n");
  return command.substr(first, last - first + 1);
}

bool Near(double a, double b) { return std::fabs(a - b) <= kSpecialTolerance; }

// A reply that fills the read without the instrument's line end.
bool IsCut(std::string_view reply, LONG count) {
  return count > 0 && reply.size() >= static_cast<std::size_t>(count) && reply.back() != '\n';
}

std::string_view FirstLine(std::string_view reply) { return reply.substr(0, reply.find_first_of("\r\n")); }

// Puts the session's time-out back however the block that changed it ends.
class CTimeoutRestore {
 public:
  CTimeoutRestore(IMessage* session, LONG timeout) : m_session(session), m_timeout(timeout) {}
  ~CTimeoutRestore() { m_session->put_Timeout(m_timeout); }
  CTimeoutRestore(const CTimeoutRestore&) = delete;
  CTimeoutRestore& operator=(const CTimeoutRestore&) = delete;

 private:
  IMessage* m_session;
  LONG m_timeout;
};

using Clock = std::chrono::steady_clock;

// Milliseconds left until `end`; VISA's infinite time-out stays infinite.
LONG Remaining(Clock::time_point end, LONG timeout) {
  if (timeout < 0) return timeout;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<LONG>(left) : 0;
}

}  // namespace

double MapScpiSpecialValue(double value) {
  if (Near(value, kScpiInfinity)) return std::numeric_limits<double>::infinity();
  if (Near(value, -kScpiInfinity)) return -std::numeric_limits<double>::infinity();
  if (Near(value, kScpiNotANumber)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

void ThrowIfVisaFailed(HRESULT hr) {
  if (FAILED(hr)) throw CViException(hr).WithCause(TakeVisaCause(hr));
}

CInstrumentIo::~CInstrumentIo() {
  try {
    Close();
  } catch (...) {
  }
}

IMessage* CInstrumentIo::RequireSession() const {
  if (!m_session) throw CViException(E_VISA_INV_OBJECT);
  return m_session.Get();
}

void CInstrumentIo::TakeTurn(IMessage* session) {
  if (!m_driverSession || m_driverSession->TryTakeExchangeTurn()) return;
  LONG timeout = 0;
  ThrowIfVisaFailed(session->get_Timeout(&timeout));
  m_driverSession->TakeExchangeTurn(timeout);
}

void CInstrumentIo::KeepTurn(IMessage* session, bool keep) {
  if (!m_driverSession) return;
  LONG timeout = 0;
  if (keep && FAILED(session->get_Timeout(&timeout))) keep = false;
  m_driverSession->KeepExchangeTurn(keep, timeout);
}

void CInstrumentIo::TakeTurn() {
  if (m_session) TakeTurn(m_session.Get());
}

void CInstrumentIo::Open(std::u16string_view resource, LONG accessMode, LONG openTimeout,
                         const char16_t* visaOptions) {
  vek::com::ComPtr<IResourceManager> manager;
  for (const char16_t* progId : kResourceManagers) {
    if (SUCCEEDED(vek::com::CreateInstance(std::u16string_view(progId), std::addressof(manager), CLSCTX_INPROC_SERVER)) && manager) break;
    manager.Reset();
  }
  if (!manager) throw CViException(E_VISA_SYSTEM_ERROR);

  try {
    vek::com::Bstr name{resource};
    vek::com::Bstr options(visaOptions ? visaOptions : u"");
    vek::com::ComPtr<IVisaSession> session;
    ThrowIfVisaFailed(manager->Open(name, static_cast<AccessMode>(accessMode), openTimeout, options,
                                    session.ReleaseAndGetAddressOf()));
    if (!session) throw CViException(E_VISA_INV_OBJECT);
    vek::com::ComPtr<IMessage> message;
    ThrowIfVisaFailed(session.As(std::addressof(message)));
    if (!message) throw CViException(E_VISA_INV_OBJECT);
    m_session = message;
    m_input.Reset();
    m_session.As(std::addressof(m_input));
    // A new session starts in step and knows no instrument yet.
    m_outOfStep = false;
    m_replyPending = false;
    m_owedIdentity.clear();
    m_syncQuery.clear();
    m_syncReply.clear();
    SHORT type = -1;
    ThrowIfVisaFailed(m_session->get_HardwareInterfaceType(&type));
    m_interfaceType = type;
    m_open = true;
  } catch (...) {
    m_open = false;
    throw;
  }
}

void CInstrumentIo::Close() {
  if (m_open && m_session) {
    if (FAILED(m_session->Close())) return;  // stays open
  }
  m_open = false;
}

void CInstrumentIo::Unlock() { ThrowIfVisaFailed(RequireSession()->UnlockRsrc()); }

void CInstrumentIo::Send(IMessage* session, std::string_view command) {
  // Commands are ASCII and go by the thousand: widened into the room of the
  // last one. Anything else is text from the caller, converted as such.
  BSTR message = m_wire.Resize(static_cast<UINT>(command.size()));
  if (!message) throw std::bad_alloc();
  vek::com::Bstr converted;
  if (!vek::text::WidenAsciiTo(message, command)) {
    converted.Attach(quvek::text::WidenToBstr(command));
    if (!converted && !command.empty()) throw std::bad_alloc();
    message = converted.Get();
  }
  LONG written = 0;
  const HRESULT hr = session->WriteString(message, &written);
  // Part of the message may have gone out, and may yet be answered.
  if (FAILED(hr)) m_outOfStep = true;
  ThrowIfVisaFailed(hr);
}

std::string CInstrumentIo::Receive(IMessage* session, LONG count) {
  vek::com::Bstr reply;
  const HRESULT hr = session->ReadString(count, reply.GetAddressOf());
  if (FAILED(hr)) {
    m_outOfStep = true;
    ThrowIfVisaFailed(hr);
  }
  return quvek::text::Narrow(reply.View());
}

bool CInstrumentIo::InputWaiting() const {
  VARIANT_BOOL waiting = VARIANT_FALSE;
  return m_input && SUCCEEDED(m_input->InputWaiting(VARIANT_TRUE, &waiting)) && waiting != VARIANT_FALSE;
}

bool CInstrumentIo::IsIdentityQuery(std::string_view command) const {
  const std::string_view unit = LastUnit(command);
  using quvek::text::EqualsNoCase;
  using namespace std::string_view_literals;
  if (!m_syncQuery.empty()) return EqualsNoCase(unit, std::string_view(m_syncQuery));
  return EqualsNoCase(unit, "*IDN?"sv) || EqualsNoCase(unit, "IDN?"sv);
}

void CInstrumentIo::ForgetPendingReply() {
  if (m_replyPending && m_pendingIsIdentity) m_owedIdentity.push_back(Clock::now());
  m_replyPending = false;
}

void CInstrumentIo::Unexpected() {
  m_outOfStep = true;
  throw CViException(E_IVI_UNEXPECTED_RESPONSE);
}

void CInstrumentIo::BeforeWrite(IMessage* session, bool query) {
  if (query) {
    // The reply of an earlier query was never read: it is still on its way.
    if (m_replyPending) {
      ForgetPendingReply();
      m_outOfStep = true;
    }
    // Whatever is already waiting cannot be the answer to this query.
    if (!m_outOfStep && InputWaiting()) m_outOfStep = true;
  }
  if (m_outOfStep) Resync(session);
}

void CInstrumentIo::AfterWrite(bool query, bool identity) {
  if (!query) return;
  m_replyPending = true;
  m_pendingIsIdentity = identity;
}

void CInstrumentIo::Write(std::string_view command) {
  IMessage* session = RequireSession();
  TakeTurn(session);
  KeepTurn(session, false);
  const bool query = HasQuery(command);
  BeforeWrite(session, query);
  Send(session, command);
  AfterWrite(query, query && IsIdentityQuery(command));
}

void CInstrumentIo::WriteRaw(BSTR data) {
  IMessage* session = RequireSession();
  TakeTurn(session);
  KeepTurn(session, false);
  const std::u16string_view text = vek::com::BstrView(data);
  const bool query = text.find(u'?') != std::u16string_view::npos;
  BeforeWrite(session, query);
  LONG written = 0;
  const HRESULT hr = session->WriteString(data, &written);
  if (FAILED(hr)) m_outOfStep = true;
  ThrowIfVisaFailed(hr);
  AfterWrite(query, query && IsIdentityQuery(quvek::text::Narrow(text)));
  // The reply is the client's to read in a later call: no other program's
  // exchange may come first.
  KeepTurn(session, query);
}

vek::com::Bstr CInstrumentIo::ReadRaw(LONG count) {
  IMessage* session = RequireSession();
  TakeTurn(session);
  vek::com::Bstr piece;
  const HRESULT hr = session->ReadString(count, piece.GetAddressOf());
  if (FAILED(hr)) {
    m_outOfStep = true;
    ForgetPendingReply();
    KeepTurn(session, false);
    ThrowIfVisaFailed(hr);
  }
  // A piece that fills the count leaves the rest of the reply to come.
  const std::u16string_view text = piece.View();
  m_replyPending = count > 0 && text.size() >= static_cast<std::size_t>(count) && text.back() != u'\n';
  KeepTurn(session, m_replyPending);
  return piece;
}

std::string CInstrumentIo::Take(IMessage* session, LONG count) {
  TakeTurn(session);
  KeepTurn(session, false);
  try {
    return Receive(session, count);
  } catch (...) {
    // Its reply may still come, after the next query has gone out.
    ForgetPendingReply();
    throw;
  }
}

std::string CInstrumentIo::Read(LONG count) {
  std::string reply = Take(RequireSession(), count);
  m_replyPending = false;
  if (IsCut(reply, count)) {
    m_outOfStep = true;
    return reply;
  }
  // A reply comes alone: a line right behind it was sent unasked, before the
  // reply or after it, and which of them answers this query is unknown.
  VARIANT_BOOL more = VARIANT_FALSE;
  if (m_input && SUCCEEDED(m_input->InputWaiting(VARIANT_FALSE, &more)) && more != VARIANT_FALSE) Unexpected();
  return reply;
}

std::string CInstrumentIo::ReadPart(LONG count) {
  std::string piece = Take(RequireSession(), count);
  m_replyPending = IsCut(piece, count);
  return piece;
}

std::string CInstrumentIo::ReadWhole(LONG count) {
  std::string reply = Read(count);
  if (IsCut(reply, count)) Unexpected();
  return reply;
}

void CInstrumentIo::DiscardPendingInput(IMessage* session, Clock::time_point end, LONG timeout) {
  if (auto serial = SerialInterface()) {
    ThrowIfVisaFailed(serial->Flush(static_cast<BufferMask>(READ_BUF_DISCARD | IO_IN_BUF_DISCARD), VARIANT_TRUE));
    return;
  }
  // Elsewhere: read what is there without waiting, until nothing is. An
  // instrument that never stops talking is given the time-out, no more.
  ThrowIfVisaFailed(session->put_Timeout(0));
  for (;;) {
    vek::com::Bstr stale;
    const HRESULT hr = session->ReadString(kDiscardLength, stale.GetAddressOf());
    if (hr == E_VISA_TMO) return;
    ThrowIfVisaFailed(hr);
    if (timeout >= 0 && Clock::now() >= end) throw CViException(E_VISA_TMO);
  }
}

void CInstrumentIo::AwaitOwedReplies(IMessage* session, Clock::time_point end, LONG timeout) {
  while (!m_owedIdentity.empty()) {
    // An instrument that never stops talking is given the time-out, no more.
    if (timeout >= 0 && Clock::now() >= end) throw CViException(E_VISA_TMO);
    ThrowIfVisaFailed(session->put_Timeout(Remaining(end, timeout)));
    const std::string line = Receive(session, kDiscardLength);
    // Replies come in order: a known one is the oldest owed. Bytes without a
    // line end before it (a reply cut short) end up in front of it.
    if (!line.empty() && line.back() == '\n' && FirstLine(line).ends_with(m_syncReply)) m_owedIdentity.pop_front();
  }
}

void CInstrumentIo::Resync(IMessage* session) {
  LONG timeout = 0;
  ThrowIfVisaFailed(session->get_Timeout(&timeout));
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  CTimeoutRestore restore(session, timeout);
  // Without a known reply nothing owed can be recognised.
  if (m_syncReply.empty()) m_owedIdentity.clear();
  const auto lifetime = std::max<Clock::duration>(
      kMinOwedLifetime, std::chrono::milliseconds(timeout < 0 ? 0 : timeout) * kOwedLifetimeTimeouts);
  while (!m_owedIdentity.empty() && start - m_owedIdentity.front() > lifetime) m_owedIdentity.pop_front();
  // While a known reply is still owed, input is read and looked at instead:
  // discarding it unseen could drop that reply and leave it counted. No new
  // query is asked before those owed came: the oldest owed then stays the
  // oldest, and one that never comes is written off by its age.
  if (m_owedIdentity.empty())
    DiscardPendingInput(session, end, timeout);
  else
    AwaitOwedReplies(session, end, timeout);
  if (!m_syncQuery.empty()) {
    // A late reply can still come after the discard: only the known reply,
    // counted against those owed before it, shows where the stale input ends.
    if (timeout >= 0 && Clock::now() >= end) throw CViException(E_VISA_TMO);
    ThrowIfVisaFailed(session->put_Timeout(Remaining(end, timeout)));
    Send(session, m_syncQuery);
    m_owedIdentity.push_back(Clock::now());
    AwaitOwedReplies(session, end, timeout);
  }
  m_outOfStep = false;
}

void CInstrumentIo::WriteReal(std::string_view command, int precision, double value,
                              std::string_view suffix) {
  if (!std::isfinite(value)) throw CViException(E_IVI_INVALID_VALUE, quvek::text::FormatLf(value));
  std::string text(command);
  text += ' ';
  text += vek::text::FormatFixed(value, precision);
  text += suffix;
  Write(text);
}

void CInstrumentIo::WriteInt(std::string_view command, long value, std::string_view suffix) {
  std::string text(command);
  text += ' ';
  text += quvek::text::Narrow(quvek::text::FormatLd(value));
  text += suffix;
  Write(text);
}

void CInstrumentIo::WriteString(std::string_view command, std::string_view value) {
  std::string text(command);
  text += ' ';
  text += value;
  Write(text);
}

double CInstrumentIo::QueryNumber(std::string_view command) {
  Write(command);
  const std::string reply = ReadWhole(kReplyLength);
  // One number and nothing else: "12,5" is no 12, and "0x1A" no 0.
  const std::string_view text = quvek::text::WithoutLineEnd(reply);
  double value = 0;
  if (!vek::text::ParseWholeFloat(text, value) || !vek::text::ParseLeadingDecimal(text, value)) Unexpected();
  return value;
}

double CInstrumentIo::QueryReal(std::string_view command) { return MapScpiSpecialValue(QueryNumber(command)); }

LONG CInstrumentIo::QueryInt(std::string_view command) {
  const double truncated = std::trunc(QueryNumber(command));
  // NaN fails both comparisons.
  if (!(truncated >= static_cast<double>(std::numeric_limits<LONG>::min()) &&
        truncated <= static_cast<double>(std::numeric_limits<LONG>::max())))
    Unexpected();
  return static_cast<LONG>(truncated);
}

std::string CInstrumentIo::QueryString(std::string_view command) {
  Write(command);
  const std::string reply = Read(kReplyLength);
  std::string line = reply.substr(0, reply.find_first_of("\r\n"));
  if (line.size() > kMaxFirstLine) line.resize(kMaxFirstLine);
  return line;
}

void CInstrumentIo::SetTimeout(LONG milliseconds) { ThrowIfVisaFailed(RequireSession()->put_Timeout(milliseconds)); }

std::u16string CInstrumentIo::GetResourceName() {
  vek::com::Bstr name;
  ThrowIfVisaFailed(RequireSession()->get_ResourceName(name.GetAddressOf()));
  return name.Str();
}

void CInstrumentIo::SetTerminationCharacter(BYTE character) {
  ThrowIfVisaFailed(RequireSession()->put_TerminationCharacter(character));
}

SHORT CInstrumentIo::QueryHardwareInterfaceType() {
  SHORT type = -1;
  ThrowIfVisaFailed(RequireSession()->get_HardwareInterfaceType(&type));
  return type;
}

vek::com::ComPtr<ISerial> CInstrumentIo::SerialInterface() const {
  vek::com::ComPtr<ISerial> serial;
  if (m_session) m_session.As(std::addressof(serial));
  return serial;
}

vek::com::ComPtr<IGpib> CInstrumentIo::GpibInterface() const {
  vek::com::ComPtr<IGpib> gpib;
  if (m_session) m_session.As(std::addressof(gpib));
  return gpib;
}
