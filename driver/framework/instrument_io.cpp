#include "framework/instrument_io.h"

#include <cmath>
#include <limits>
#include <memory>

#include "com/activation.h"
#include "com/bstr.h"
#include "text/reply_scanner.h"
#include "framework/text.h"
#include "framework/visa_cause.h"
#include "text/number_text.h"

namespace {

// Resource managers in the order they are tried.
constexpr const char16_t* kResourceManagers[] = {u"VISA.GlobalRM", u"AgilentRM.SRMCls"};

// The SCPI special values (9.9e37 overrange, 9.91e37 not a number).
constexpr double kScpiInfinity = 9.9e37;
constexpr double kScpiNotANumber = 9.91e37;
constexpr double kSpecialTolerance = 1e-14;

constexpr std::size_t kMaxFirstLine = 127;

bool Near(double a, double b) { return std::fabs(a - b) <= kSpecialTolerance; }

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

void CInstrumentIo::Write(std::string_view command) {
  IMessage* session = RequireSession();
  vek::com::Bstr message(quvek::text::Widen(command));
  LONG written = 0;
  ThrowIfVisaFailed(session->WriteString(message, &written));
}

std::string CInstrumentIo::Read(LONG count) {
  IMessage* session = RequireSession();
  vek::com::Bstr reply;
  ThrowIfVisaFailed(session->ReadString(count, reply.GetAddressOf()));
  return quvek::text::Narrow(reply.View());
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

double CInstrumentIo::QueryReal(std::string_view command) {
  Write(command);
  const std::string reply = Read(kReplyLength);
  if (vek::text::IsBlankReply(reply)) return 0;
  double value = 0;
  if (!vek::text::ParseLeadingDouble(reply, value)) throw CViException(E_IVI_UNEXPECTED_RESPONSE);
  return MapScpiSpecialValue(value);
}

LONG CInstrumentIo::QueryInt(std::string_view command) {
  Write(command);
  const std::string reply = Read(kReplyLength);
  if (vek::text::IsBlankReply(reply)) return 0;
  double value = 0;
  if (!vek::text::ParseLeadingDouble(reply, value)) throw CViException(E_IVI_UNEXPECTED_RESPONSE);
  const double truncated = std::trunc(value);
  // NaN fails both comparisons.
  if (!(truncated >= static_cast<double>(std::numeric_limits<LONG>::min()) &&
        truncated <= static_cast<double>(std::numeric_limits<LONG>::max())))
    throw CViException(E_IVI_UNEXPECTED_RESPONSE);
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
