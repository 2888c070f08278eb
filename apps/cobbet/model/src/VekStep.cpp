#include "VekStep.h"

#include <chrono>
#include <string>

#include "ScpiText.h"
#include "cobbet/ComError.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "com/errorinfo.h"
#include "com/throw_if_failed.h"

namespace vek::cobbet::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Forms of the sync query: "*OPC?" two to seven times. As many tries as
// there are forms can be told apart while their replies are owed.
constexpr unsigned kSyncForms = 6;
constexpr unsigned kLeastRepeats = 2;
// Input that is dropped is read in pieces of this size.
constexpr LONG kDropLength = 4096;

unsigned RepeatsOf(unsigned sync) { return kLeastRepeats + sync % kSyncForms; }

std::string Repeated(std::string_view item, unsigned times) {
  std::string out;
  for (unsigned i = 0; i < times; ++i) {
    if (i > 0) out += ';';
    out += item;
  }
  return out;
}

// The reply awaited, alone on its line or after bytes that never ended
// theirs (a reply cut short, a stream of noise): not after more of a list of
// numbers, which would make it another reply.
bool IsSyncReply(std::string_view body, std::string_view reply) {
  if (!body.ends_with(reply)) return false;
  if (body.size() == reply.size()) return true;
  const char before = body[body.size() - reply.size() - 1];
  return std::string_view("0123456789.;,+-eE ").find(before) == std::string_view::npos;
}

[[noreturn]] void ThrowOutOfStep() {
  throw CComError(E_VISA_TMO,
                  u"The instrument's replies are out of step with the link's queries, and they did not come "
                  u"back in step within the time-out.");
}

// Puts the link's time-out back on the session, whatever ends the resync.
class CTimeoutRestore {
 public:
  CTimeoutRestore(IMessage* session, LONG timeout) : m_Session(session), m_Timeout(timeout) {}
  ~CTimeoutRestore() {
    if (FAILED(m_Session->put_Timeout(m_Timeout))) com::TakeErrorInfo();
  }
  CTimeoutRestore(const CTimeoutRestore&) = delete;
  CTimeoutRestore& operator=(const CTimeoutRestore&) = delete;

 private:
  IMessage* m_Session;
  LONG m_Timeout;
};

// Reads one piece of input; false on a time-out, throws on any other failure.
bool ReadPiece(IMessage* session, std::string& out) {
  com::Bstr text;
  const HRESULT hr = session->ReadString(kDropLength, text.GetAddressOf());
  if (hr == E_VISA_TMO) {
    com::TakeErrorInfo();
    return false;
  }
  com::ThrowIfFailed<CComError>(hr);
  out = Narrow(text.View());
  return true;
}

}  // namespace

void CVekStep::Reset() {
  m_OutOfStep = false;
  m_Owed.clear();
}

void CVekStep::Ensure(IMessage* session, LONG timeout) {
  if (m_OutOfStep) Resync(session, timeout);
}

bool CVekStep::InputWaiting(IMessage* session, LONG timeout) {
  // Our library tells without taking anything and without a failing read.
  if (com::ComPtr<IMessageInput> input = com::ComPtr<IMessage>(session).As<IMessageInput>()) {
    VARIANT_BOOL waiting = VARIANT_FALSE;
    com::ThrowIfFailed<CComError>(input->InputWaiting(VARIANT_TRUE, &waiting));
    return waiting != VARIANT_FALSE;
  }
  // Elsewhere: a read that may not wait, of one character.
  com::ThrowIfFailed<CComError>(session->put_Timeout(0));
  com::Bstr taken;
  const HRESULT hr = session->ReadString(1, taken.GetAddressOf());
  const com::ErrorRecord failure = FAILED(hr) ? com::TakeErrorInfo() : com::ErrorRecord{};
  com::ThrowIfFailed<CComError>(session->put_Timeout(timeout));
  if (hr == E_VISA_TMO) return false;
  if (FAILED(hr)) throw CComError(hr, failure);
  return true;
}

bool CVekStep::TakeSyncReply(std::string_view line) {
  if (line.empty() || line.back() != '\n') return false;
  const std::string_view body = ReplyBody(line);
  for (auto it = m_Owed.begin(); it != m_Owed.end(); ++it) {
    if (!IsSyncReply(body, Repeated("1", RepeatsOf(*it)))) continue;
    // Replies come in order: the tries before this one will not be answered.
    m_Owed.erase(m_Owed.begin(), it + 1);
    return m_Owed.empty();
  }
  return false;
}

void CVekStep::Resync(IMessage* session, LONG timeout) {
  const Clock::time_point end =
      timeout < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeout);
  // The time-out for the next read: what is left of the resync's own.
  const auto remaining = [&]() -> LONG {
    if (timeout < 0) return timeout;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) ThrowOutOfStep();
    return static_cast<LONG>(left);
  };
  CTimeoutRestore restore(session, timeout);

  // What is waiting now goes, looked at for owed sync replies; an
  // instrument that never stops talking gets the time-out, no more. A piece
  // without a line end is dropped with the read that found no more.
  com::ThrowIfFailed<CComError>(session->put_Timeout(0));
  for (std::string piece; ReadPiece(session, piece);) {
    TakeSyncReply(piece);
    remaining();
  }

  // A try whose form an owed one still has would be taken for it.
  while (m_Owed.size() >= kSyncForms) m_Owed.pop_front();
  const unsigned sync = m_NextSync++;
  com::ThrowIfFailed<CComError>(session->put_Timeout(remaining()));
  com::Bstr query{std::u16string_view(Widen(Repeated("*OPC?", RepeatsOf(sync)) + "\n"))};
  LONG written = 0;
  com::ThrowIfFailed<CComError>(session->WriteString(query, &written));
  m_Owed.push_back(sync);
  for (;;) {
    com::ThrowIfFailed<CComError>(session->put_Timeout(remaining()));
    std::string piece;
    if (!ReadPiece(session, piece)) ThrowOutOfStep();
    if (TakeSyncReply(piece)) break;
  }
  m_OutOfStep = false;
}

}  // namespace vek::cobbet::detail
