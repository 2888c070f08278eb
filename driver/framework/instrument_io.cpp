/*
 * Carries all text traffic with the instrument over one VISA COM session and keeps queries and
 * replies paired. A write takes the exchange turn, lets m_steps get back in step, sends, then
 * records what was sent; a read takes the turn, fetches the text and tells m_steps whether the
 * reply is complete. Failures are noted in m_steps before the exception leaves, so the next write
 * knows it has to recover. The number and text helpers build on Write with Read or ReadWhole,
 * while the raw calls follow the same steps on wide text and may hold the turn between calls.
 */
#include "framework/instrument_io.h"

#include "framework/driver_session.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "com/activation.h"
#include "com/bstr.h"
#include "text/reply_scanner.h"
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

// A question mark anywhere counts, even inside a quoted argument or a later part of a compound
// command.
bool HasQuery(std::string_view command) { return command.find('?') != std::string_view::npos; }

bool Near(double a, double b) { return std::fabs(a - b) <= kSpecialTolerance; }

// A reply that fills the read without the instrument's line end.
bool IsCut(std::string_view reply, LONG count) {
  // With count 256, a 256-character reply ending in '\n' is complete and one ending in '5' is cut;
  // 255 characters are never cut. Testing count > 0 first also guarantees that back() has a
  // character to look at.
  return count > 0 && reply.size() >= static_cast<std::size_t>(count) && reply.back() != '\n';
}

// A failure of the step keeper as the driver reports it: the VISA call's code
// with its cause, or a time-out when the replies did not come back in step.
[[noreturn]] void ThrowStepError(const vek::visa::StepError& e) {
  if (e.OutOfStep()) throw CViException(E_VISA_TMO);
  const vek::com::ErrorRecord& record = e.Record();
  throw CViException(e.Code()).WithCause(record.present ? VisaCauseOf(e.Code(), record.description) : u"");
}

}  // namespace

// Only these three values are mapped: -9.91e37, for one, comes back unchanged.
double MapScpiSpecialValue(double value) {
  if (Near(value, kScpiInfinity)) return std::numeric_limits<double>::infinity();
  if (Near(value, -kScpiInfinity)) return -std::numeric_limits<double>::infinity();
  if (Near(value, kScpiNotANumber)) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// Success codes other than S_OK pass, since FAILED looks only at the severity bit.
void ThrowIfVisaFailed(HRESULT hr) {
  if (FAILED(hr)) throw CViException(hr).WithCause(TakeVisaCause(hr));
}

CInstrumentIo::~CInstrumentIo() {
  // An exception leaving a destructor would end the program, so nothing may get past this point.
  try {
    Close();
  } catch (...) {
  }
}

// Tests the pointer and not m_open. Close keeps the reference, so a call after Close still reaches
// the session object and fails, if it does, with that object's own HRESULT.
IMessage* CInstrumentIo::RequireSession() const {
  if (!m_session) throw CViException(E_VISA_INV_OBJECT);
  return m_session.Get();
}

void CInstrumentIo::Open(std::u16string_view resource, LONG accessMode, LONG openTimeout,
                         const char16_t* visaOptions) {
  vek::com::ComPtr<IResourceManager> manager;
  for (const char16_t* progId : kResourceManagers) {
    // A manager counts only if creation succeeded and gave a pointer; otherwise the next ProgID is
    // tried with the pointer cleared.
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
    // Cleared first so that a session without the byte interface cannot go on writing through the
    // previous session's one.
    m_bytes.Reset();
    // The result is not checked because the interface is optional: with m_bytes null, Send uses
    // WriteString.
    message.As(std::addressof(m_bytes));
    // A new session starts in step and knows no instrument yet.
    m_steps.Attach(m_session.Get());
    m_steps.SetSyncQuery({});
    SHORT type = -1;
    ThrowIfVisaFailed(m_session->get_HardwareInterfaceType(&type));
    m_interfaceType = type;
    // Set last, so IsOpen reports true only after every step above has succeeded.
    m_open = true;
  } catch (...) {
    m_open = false;
    throw;
  }
}

void CInstrumentIo::Close() {
  if (m_open && m_session) {
    // m_open stays true here, so a later Close, or the destructor, tries again.
    if (FAILED(m_session->Close())) return;  // stays open
  }
  m_open = false;
}

void CInstrumentIo::Unlock() { ThrowIfVisaFailed(RequireSession()->UnlockRsrc()); }

// The free turn is taken without a call to the session; the time-out is fetched only when there is
// something to wait for.
void CInstrumentIo::TakeTurn(IMessage* session) {
  if (!m_driverSession || m_driverSession->TryTakeExchangeTurn()) return;
  LONG timeout = 0;
  ThrowIfVisaFailed(session->get_Timeout(&timeout));
  m_driverSession->TakeExchangeTurn(timeout);
}

void CInstrumentIo::KeepTurn(IMessage* session, bool keep) {
  if (!m_driverSession) return;
  LONG timeout = 0;
  // Without a known time-out the hold would have no bound, so the turn is not kept.
  if (keep && FAILED(session->get_Timeout(&timeout))) keep = false;
  m_driverSession->KeepExchangeTurn(keep, timeout);
}

void CInstrumentIo::TakeTurn() {
  if (m_session) TakeTurn(m_session.Get());
}

// Sends one message by the cheapest route that preserves it. Each route ends in the same check, so
// m_steps hears of a failed write before the exception is thrown.
void CInstrumentIo::Send(IMessage* session, std::string_view command) {
  LONG written = 0;
  HRESULT hr;
  if (m_bytes && vek::text::IsAscii(command) && command.size() <= static_cast<std::size_t>(LONG_MAX)) {
    // Commands are ASCII and go by the thousand: the bytes as they are.
    hr = m_bytes->WriteBytes(command.data(), static_cast<LONG>(command.size()), &written);
  } else {
    // Anything else is text from the caller, converted as such.
    BSTR message = m_wire.Resize(static_cast<UINT>(command.size()));
    if (!message) throw std::bad_alloc();
    vek::com::Bstr converted;
    if (!vek::text::WidenAsciiTo(message, command)) {
      // Text that is not plain ASCII gets its own BSTR. It is held by converted, which must
      // outlive the WriteString call below.
      converted.Attach(quvek::text::WidenToBstr(command));
      if (!converted && !command.empty()) throw std::bad_alloc();
      message = converted.Get();
    }
    hr = session->WriteString(message, &written);
  }
  // Part of the message may have gone out, and may yet be answered.
  if (FAILED(hr)) m_steps.WriteFailed();
  ThrowIfVisaFailed(hr);
}

// Common first half of Read and ReadPart. It does not report the reply to m_steps: the caller
// does, as only it knows whether a full buffer means a cut reply or just a piece.
std::string CInstrumentIo::Receive(IMessage* session, LONG count) {
  TakeTurn(session);
  // Gives up any hold left by WriteRaw or ReadRaw, as this reply is consumed within the call.
  KeepTurn(session, false);
  vek::com::Bstr reply;
  const HRESULT hr = session->ReadString(count, reply.GetAddressOf());
  if (FAILED(hr)) {
    // Its reply may still come, after the next query has gone out.
    m_steps.ReadFailed();
    ThrowIfVisaFailed(hr);
  }
  return quvek::text::Narrow(reply.View());
}

bool CInstrumentIo::InputHeld() const {
  try {
    return m_steps.InputWaiting(false);
  } catch (const vek::visa::StepError& e) {
    ThrowStepError(e);
  }
}

// The mark comes before the throw so that the next write recovers first, even if the caller
// swallows the exception.
void CInstrumentIo::Unexpected() {
  m_steps.MarkOutOfStep();
  throw CViException(E_IVI_UNEXPECTED_RESPONSE);
}

void CInstrumentIo::BeforeWrite(bool query) {
  try {
    m_steps.BeforeWrite(query);
  } catch (const vek::visa::StepError& e) {
    ThrowStepError(e);
  }
}

void CInstrumentIo::Write(std::string_view command) {
  IMessage* session = RequireSession();
  // The turn comes before BeforeWrite, which may itself talk to the instrument to get back in
  // step.
  TakeTurn(session);
  KeepTurn(session, false);
  const bool query = HasQuery(command);
  BeforeWrite(query);
  Send(session, command);
  // Not reached when Send throws; that case has already been recorded as a failed write.
  m_steps.AfterWrite(command, query);
}

void CInstrumentIo::WriteRaw(BSTR data) {
  IMessage* session = RequireSession();
  TakeTurn(session);
  KeepTurn(session, false);
  const std::u16string_view text = vek::com::BstrView(data);
  const bool query = text.find(u'?') != std::u16string_view::npos;
  BeforeWrite(query);
  LONG written = 0;
  const HRESULT hr = session->WriteString(data, &written);
  if (FAILED(hr)) m_steps.WriteFailed();
  ThrowIfVisaFailed(hr);
  // Only a query is recorded, which also spares other raw messages the conversion to narrow text.
  if (query) m_steps.AfterWrite(quvek::text::Narrow(text), query);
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
    m_steps.ReadFailed();
    KeepTurn(session, false);
    ThrowIfVisaFailed(hr);
  }
  // A piece that fills the count leaves the rest of the reply to come.
  const std::u16string_view text = piece.View();
  const bool whole = !(count > 0 && text.size() >= static_cast<std::size_t>(count) && text.back() != u'\n');
  m_steps.ReplyRead(whole);
  // The turn is held while pieces are outstanding and given up with the last one. For a
  // 600-character reply read with count 256, the first two reads keep it and the third, of 88,
  // releases it.
  KeepTurn(session, !whole);
  return piece;
}

std::string CInstrumentIo::Read(LONG count) {
  std::string reply = Receive(RequireSession(), count);
  m_steps.ReplyRead(true);
  if (IsCut(reply, count)) {
    // Overrides the ReplyRead(true) above, so the unread rest is dealt with before the next
    // exchange. The cut text is still returned, as QueryString can use its start.
    m_steps.MarkOutOfStep();
    return reply;
  }
  // A reply comes alone: a line right behind it was sent unasked, before the
  // reply or after it, and which of them answers this query is unknown.
  if (InputHeld()) Unexpected();
  return reply;
}

std::string CInstrumentIo::ReadPart(LONG count) {
  std::string piece = Receive(RequireSession(), count);
  // A full piece leaves the reply open in m_steps, so the following ReadPart continues it.
  m_steps.ReplyRead(!IsCut(piece, count));
  return piece;
}

std::string CInstrumentIo::ReadWhole(LONG count) {
  std::string reply = Read(count);
  // Read returns a cut reply without complaint, so the same test is repeated here to turn it into
  // an error.
  if (IsCut(reply, count)) Unexpected();
  return reply;
}

void CInstrumentIo::WriteReal(std::string_view command, int precision, double value,
                              std::string_view suffix) {
  // Checked before any text is built, so a refused value leaves the session untouched.
  if (!std::isfinite(value)) throw CViException(E_IVI_INVALID_VALUE, quvek::text::FormatLf(value));
  std::string text(command);
  text += ' ';
  // For example "CURR", precision 3, value 1.5 and suffix "A" give "CURR 1.500A"; a blank before
  // the unit has to be part of the suffix.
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
  // Both parsers must accept the text, and the value returned is the one the second stored.
  if (!vek::text::ParseWholeFloat(text, value) || !vek::text::ParseLeadingDecimal(text, value)) Unexpected();
  return value;
}

double CInstrumentIo::QueryReal(std::string_view command) { return MapScpiSpecialValue(QueryNumber(command)); }

LONG CInstrumentIo::QueryInt(std::string_view command) {
  // Starts from QueryNumber and not QueryReal, so 9.9e37 arrives as a plain number and fails the
  // range test. "-2.7" gives -2, and 2147483647.9 is still accepted because it is cut before the
  // comparison.
  const double truncated = std::trunc(QueryNumber(command));
  // NaN fails both comparisons.
  if (!(truncated >= static_cast<double>(std::numeric_limits<LONG>::min()) &&
        truncated <= static_cast<double>(std::numeric_limits<LONG>::max())))
    Unexpected();
  return static_cast<LONG>(truncated);
}

std::string CInstrumentIo::QueryString(std::string_view command) {
  Write(command);
  // Read rather than ReadWhole: a reply longer than the buffer is acceptable, since at most 127
  // characters of it are kept.
  const std::string reply = Read(kReplyLength);
  // Without CR or LF, find_first_of gives npos and the whole reply is taken; a reply starting with
  // a line end gives an empty text.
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

// Asks the session afresh and leaves m_interfaceType, the value stored by Open, as it was.
SHORT CInstrumentIo::QueryHardwareInterfaceType() {
  SHORT type = -1;
  ThrowIfVisaFailed(RequireSession()->get_HardwareInterfaceType(&type));
  return type;
}

vek::com::ComPtr<ISerial> CInstrumentIo::SerialInterface() const {
  vek::com::ComPtr<ISerial> serial;
  // A session that does not offer the interface leaves serial null, so callers must test the
  // result; the same holds for GpibInterface.
  if (m_session) m_session.As(std::addressof(serial));
  return serial;
}

vek::com::ComPtr<IGpib> CInstrumentIo::GpibInterface() const {
  vek::com::ComPtr<IGpib> gpib;
  if (m_session) m_session.As(std::addressof(gpib));
  return gpib;
}
