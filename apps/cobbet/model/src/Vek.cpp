#include "cobbet/Vek.h"

#include <algorithm>
#include <chrono>

#include "ScpiText.h"
#include "VekExchange.h"
#include "cobbet/ComError.h"
#include "com/bstr.h"
#include "com/errorinfo.h"
#include "com/throw_if_failed.h"
#include "text/number_text.h"

namespace vek::cobbet {
namespace {

using detail::Narrow;
using detail::Widen;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kMaker = "QUELMOR,";
constexpr std::size_t kMaxIdentityField = 15;
constexpr std::string_view kErrorQuery = "SYST:ERR?\n";
// Rounds of a full error list when emptying the queue after opening.
constexpr int kDrainRounds = 4;

// "QUELMOR,<model>,<serial>,<version>": each field 1 to 15 characters, the
// version running to the line end; its "%d.%d" gives the version word.
std::uint16_t ParseVersionWord(std::string_view reply) {
  if (reply.size() > static_cast<std::size_t>(CVek::kReplyLength - 1))
    reply = reply.substr(0, CVek::kReplyLength - 1);
  if (!reply.starts_with(kMaker)) return 0;
  reply.remove_prefix(kMaker.size());
  std::string_view fields[2];
  for (std::string_view& field : fields) {
    const std::size_t comma = reply.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma > kMaxIdentityField) return 0;
    field = reply.substr(0, comma);
    reply.remove_prefix(comma + 1);
  }
  const std::string_view version = reply.substr(0, reply.find('\n'));
  if (version.empty() || version.size() > kMaxIdentityField) return 0;
  int major = 0;
  int minor = 0;
  text::CTextScanner scanner(version);
  if (scanner.Int(major) && scanner.Literal('.')) scanner.Int(minor);
  return static_cast<std::uint16_t>(((major & 0xFF) << 8) | (minor & 0xFF));
}

// A reply shaped as an identity, of the right maker or not: three fields or
// more, separated by commas, and its line end.
bool IsIdentityShaped(std::string_view reply) {
  return !reply.empty() && reply.back() == '\n' && std::count(reply.begin(), reply.end(), ',') >= 2;
}

// An identification reply: four fields or more, separated by commas, and its
// line end.
bool IsIdentityReply(std::string_view reply) {
  return !reply.empty() && reply.back() == '\n' && std::count(reply.begin(), reply.end(), ',') >= 3;
}

}  // namespace

// ---- the locked exchange -------------------------------------------------

CVek::CExchange::CExchange(IMessage* session, detail::CVekStep& step) : m_Session(session), m_Step(step) {
  com::Bstr key;
  com::ThrowIfFailed<CComError>(m_Session->LockRsrc(EXCLUSIVE_LOCK, kLockTimeout, nullptr, key.GetAddressOf()));
  try {
    m_Step.BeforeWrite(false);
  } catch (...) {
    m_Session->UnlockRsrc();
    com::TakeErrorInfo();
    throw;
  }
}

CVek::CExchange::~CExchange() {
  // The lock goes back on every path; a session whose line is gone may refuse.
  m_Session->UnlockRsrc();
  com::TakeErrorInfo();
}

void CVek::CExchange::SendTo(IMessage* session, const std::string& command) {
  std::u16string wide;
  wide.reserve(command.size());
  for (char c : command) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  com::Bstr text{std::u16string_view(wide)};
  LONG written = 0;
  com::ThrowIfFailed<CComError>(session->WriteString(text, &written));
}

std::string CVek::CExchange::ReadFrom(IMessage* session, LONG count) {
  com::Bstr reply;
  com::ThrowIfFailed<CComError>(session->ReadString(count, reply.GetAddressOf()));
  return Narrow(reply.View());
}

void CVek::CExchange::Send(const std::string& command) {
  try {
    SendTo(m_Session, command);
  } catch (...) {
    m_Step.WriteFailed();  // a command cut short may swallow the next one
    throw;
  }
}

void CVek::CExchange::FailExtraInput(std::string_view query) {
  m_Step.MarkOutOfStep();
  throw CComError(E_VEK_BAD_REPLY, u"The instrument sent more than the replies to the link's queries (found before " +
                                       Widen(detail::ReplyBody(query)) +
                                       u"); the replies read with it are not taken.");
}

std::string CVek::CExchange::QueryAny(const std::string& query) {
  // Waiting input is no reply to this query: before the exchange's first
  // query it is dropped; after a reply it makes that reply doubtful.
  if (m_Replied) {
    if (m_Step.InputWaiting()) FailExtraInput(query);
    m_Step.BeforeWrite(true, true);
  } else {
    m_Step.BeforeWrite(true);
  }
  Send(query);
  m_Step.AfterWrite(query, true);
  std::string reply;
  try {
    reply = ReadFrom(m_Session, kReplyLength);
  } catch (...) {
    m_Step.ReadFailed();  // its reply may still come
    throw;
  }
  m_Step.ReplyRead(true);
  m_Replied = true;
  return reply;
}

std::string CVek::CExchange::Query(const std::string& query) {
  std::string reply = QueryAny(query);
  if (reply.size() >= static_cast<std::size_t>(kReplyLength) && reply.back() != '\n') {
    m_Step.MarkOutOfStep();
    detail::ThrowBadReply(query, reply);
  }
  return reply;
}

void CVek::CExchange::CheckNothingWaiting() {
  if (m_Replied && m_Step.InputWaiting()) FailExtraInput("the end of the operation");
}

// ---- the link ------------------------------------------------------------

CVek::CVek() : m_Step(std::make_unique<detail::CVekStep>()) {}

CVek::~CVek() = default;

IMessage* CVek::RequireSession() const {
  if (!m_Session) throw CComError(E_VEK_NOT_OPEN, u"The link to the instrument is not open.");
  return m_Session.Get();
}

void CVek::Open(IResourceManager* manager, std::u16string_view resource) {
  ClearErrors();
  m_Session.Reset();
  m_Step->Reset(nullptr);
  m_Version = 0;
  if (!manager) throw CComError(E_VEK_NOT_OPEN, u"No VISA resource manager is available.");

  com::ComPtr<IVisaSession> session;
  com::Bstr name{resource};
  com::Bstr options(u"");
  com::ThrowIfFailed<CComError>(manager->Open(name, NO_LOCK, kOpenTimeout, options, session.ReleaseAndGetAddressOf()));
  com::ComPtr<IMessage> message;
  if (!session || FAILED(session.As(&message)) || !message)
    throw CComError(E_VEK_NOT_OPEN, u"The resource does not take messages.");
  m_Session = message;
  m_Step->Reset(m_Session.Get());

  com::ThrowIfFailed<CComError>(m_Session->put_Timeout(kIoTimeout));
  if (com::ComPtr<ISerial> serial = m_Session.As<ISerial>()) {
    com::ThrowIfFailed<CComError>(serial->put_BaudRate(19200));
    com::ThrowIfFailed<CComError>(serial->put_DataBits(8));
    com::ThrowIfFailed<CComError>(serial->put_StopBits(ASRL_STOP_TWO));
    com::ThrowIfFailed<CComError>(serial->put_Parity(ASRL_PAR_NONE));
    com::ThrowIfFailed<CComError>(serial->put_FlowControl(ASRL_FLOW_XON_XOFF));
  }
  if (com::ComPtr<IGpib> gpib = m_Session.As<IGpib>())
    com::ThrowIfFailed<CComError>(gpib->put_ReaddressingEnabled(VARIANT_TRUE));

  // A line that is no identity at all (a stray "READY" in front of the
  // reply) is no reason to refuse the instrument: the link gets back in step
  // and asks again, within the time-out.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kIoTimeout);
  std::string identity;
  for (;;) {
    {
      CExchange exchange(m_Session.Get(), *m_Step);
      identity = exchange.QueryAny("*IDN?\n");
    }
    if (IsIdentityShaped(identity)) break;
    m_Step->MarkOutOfStep();
    if (Clock::now() >= end)
      throw CComError(E_VISA_TMO, u"The instrument answered the identity query with no identity (\"" +
                                      Widen(detail::ReplyBody(identity).substr(0, kReplyLength)) +
                                      u"\") within the time-out.");
  }
  // A reply of fewer fields does not fail the opening, but it leaves the
  // replies' order in doubt.
  if (!IsIdentityReply(identity)) m_Step->MarkOutOfStep();
  m_Version = ParseVersionWord(identity);
  // A foreign instrument is left alone: the caller refuses it by its identity.
  if (m_Version != 0) DrainErrorQueue();
}

void CVek::DrainErrorQueue() {
  for (int round = 0; round < kDrainRounds; ++round) {
    const int count = ReadErrors();
    ClearErrors();
    if (count < CScpiErrorContainer::kMaxEntries) break;
  }
}

void CVek::QueryIdentity(std::u16string& manufacturer, std::u16string& model,
                         std::u16string& serial, std::u16string& version) {
  // A line that is no identity: back in step, and asked again within the time-out.
  struct CNoIdentity {};
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kIoTimeout);
  std::string reply;
  for (;;) {
    try {
      Locked([&](CExchange& exchange) {
        reply = exchange.Query("*IDN?\n");
        if (IsIdentityReply(reply)) return;
        if (Clock::now() >= end) detail::ThrowBadReply("*IDN?\n", reply);
        throw CNoIdentity{};
      });
      break;
    } catch (const CNoIdentity&) {
      // The link is out of step now: the next try gets back in step first.
    }
  }
  const std::vector<std::string_view> tokens =
      detail::SplitTokens(std::string_view(reply).substr(0, kReplyLength - 1));
  std::u16string* fields[] = {&manufacturer, &model, &serial, &version};
  for (std::size_t i = 0; i < 4; ++i) *fields[i] = i < tokens.size() ? Widen(tokens[i]) : u"";
}

void CVek::Write(std::u16string_view command) {
  RequireSession();
  const std::string text = Narrow(command);
  const bool query = text.find('?') != std::string::npos;
  m_Step->BeforeWrite(query);
  try {
    CExchange::SendTo(m_Session.Get(), text);
  } catch (...) {
    m_Step->WriteFailed();
    throw;
  }
  m_Step->AfterWrite(text, query);
}

std::u16string CVek::Read(LONG maxCharacters) {
  IMessage* session = RequireSession();
  std::string reply;
  try {
    reply = CExchange::ReadFrom(session, maxCharacters);
  } catch (...) {
    m_Step->ReadFailed();
    throw;
  }
  // A piece that fills the read leaves the rest of the reply to come.
  m_Step->ReplyRead(!(maxCharacters > 0 && reply.size() >= static_cast<std::size_t>(maxCharacters) &&
                      reply.back() != '\n'));
  return Widen(reply);
}

int CVek::ReadErrors() {
  IMessage* session = RequireSession();
  while (m_Errors.GetCount() < CScpiErrorContainer::kMaxEntries) {
    std::string reply;
    {
      CExchange exchange(session, *m_Step);
      reply = exchange.Query(std::string(kErrorQuery));
    }
    // An error entry: a code, a comma and the text. Anything else is the
    // reply to another query, and the link is out of step.
    const std::string_view body = detail::ReplyBody(reply);
    std::size_t used = 0;
    const std::int32_t code = text::ParseLong(body, 10, &used);
    std::size_t comma = used;
    while (comma < body.size() && (body[comma] == ' ' || body[comma] == '\t')) ++comma;
    if (used == 0 || comma >= body.size() || body[comma] != ',' || reply.back() != '\n') {
      m_Step->MarkOutOfStep();
      detail::ThrowBadReply(kErrorQuery, reply);
    }
    if (code == 0) break;
    auto entry = std::make_unique<SYSTERR>();
    entry->Code = code;
    entry->Text = Widen(body.substr(comma + 1, SYSTERR::kMaxErrorText));
    m_Errors.Add(std::move(entry));
  }
  return m_Errors.GetCount();
}

int CVek::ClearErrors() {
  const int count = m_Errors.GetCount();
  m_Errors.RemoveAll();
  return count;
}

void CVek::ThrowIfErrors() {
  if (m_Errors.GetCount() > 0) throw CScpiException(m_Errors);
}

std::u16string CVek::QuoteString(std::u16string_view text, int maxCharacters) {
  std::u16string out = u"\"";
  const std::size_t take = std::min(text.size(), static_cast<std::size_t>(std::max(maxCharacters, 0)));
  for (char16_t c : text.substr(0, take)) {
    if (c < 0x20 || c == 0x7F) {
      out += u' ';
    } else {
      if (c == u'"') out += u'"';
      out += c;
    }
  }
  out += u'"';
  return out;
}

std::u16string CVek::UnquoteString(std::u16string_view reply) {
  const std::size_t last = reply.rfind(u'"');
  if (last == std::u16string_view::npos) return {};
  reply = reply.substr(0, last);
  const std::size_t first = reply.find(u'"');
  if (first == std::u16string_view::npos) return {};
  std::u16string out;
  for (std::size_t i = first + 1; i < reply.size(); ++i) {
    out += reply[i];
    if (reply[i] == u'"') ++i;  // a doubled quote gives one
  }
  return out;
}

}  // namespace vek::cobbet
