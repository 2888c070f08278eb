#include "visa/step_keeper.h"

#include <algorithm>

#include "com/bstr.h"

namespace vek::visa {
namespace {

using Clock = StepKeeper::Clock;

// Input that is dropped is read in pieces of this size.
constexpr LONG kDropLength = 4096;

// An owed reply older than this many session time-outs (and at least the
// minimum) is taken as lost: the instrument was reset or switched off first.
constexpr int kOwedLifetimeTimeouts = 4;
constexpr std::chrono::milliseconds kMinOwedLifetime{2000};

void Check(HRESULT hr) {
  if (FAILED(hr)) throw StepError(hr, vek::com::TakeErrorInfo(), false);
}

[[noreturn]] void ThrowOutOfStep() { throw StepError(E_VISA_TMO, {}, true); }

// Milliseconds left until `end`; VISA's infinite time-out stays infinite.
LONG Remaining(Clock::time_point end, LONG timeout) {
  if (timeout < 0) return timeout;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
  return left > 0 ? static_cast<LONG>(left) : 0;
}

bool Expired(Clock::time_point end, LONG timeout) { return timeout >= 0 && Clock::now() >= end; }

// Puts the session's time-out back however the resync ends.
class TimeoutRestore {
 public:
  TimeoutRestore(IMessage* session, LONG timeout) : session_(session), timeout_(timeout) {}
  ~TimeoutRestore() {
    if (FAILED(session_->put_Timeout(timeout_))) vek::com::TakeErrorInfo();
  }
  TimeoutRestore(const TimeoutRestore&) = delete;
  TimeoutRestore& operator=(const TimeoutRestore&) = delete;

 private:
  IMessage* session_;
  LONG timeout_;
};

std::string Narrow(std::u16string_view text) {
  std::string out(text.size(), '?');
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] <= 0xFF) out[i] = static_cast<char>(text[i]);
  return out;
}

std::string_view FirstLine(std::string_view line) { return line.substr(0, line.find_first_of("\r\n")); }

// The last unit of a compound message, without blanks and line ends.
std::string_view LastUnit(std::string_view message) {
  const std::size_t semicolon = message.rfind(';');
  if (semicolon != std::string_view::npos) message.remove_prefix(semicolon + 1);
  const std::size_t first = message.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = message.find_last_not_of(" \t\r\n");
  return message.substr(first, last - first + 1);
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void StepKeeper::Attach(IMessage* session) {
  session_ = session;
  input_.Reset();
  if (session_) vek::com::ComPtr<IMessage>(session_).As(&input_);
  out_of_step_ = false;
  owed_.clear();
  reply_pending_ = false;
  pending_form_ = -1;
}

void StepKeeper::SetSyncQuery(SyncQuery sync) {
  sync_ = std::move(sync);
  next_form_ = 0;
  owed_.clear();
  pending_form_ = -1;
}

long StepKeeper::FormOf(std::string_view message) const {
  // The form itself, or a message that ends with a form of one unit (an
  // identification query behind commands that clear the instrument).
  const std::string_view unit = LastUnit(message);
  for (std::size_t f = 0; f < sync_.forms.size(); ++f) {
    const std::string_view query = sync_.forms[f].query;
    const bool oneUnit = query.find(';') == std::string_view::npos;
    if (oneUnit ? EqualsNoCase(unit, LastUnit(query)) : EqualsNoCase(Trimmed(message), Trimmed(query)))
      return static_cast<long>(f);
  }
  return -1;
}

void StepKeeper::ForgetPendingReply() {
  if (reply_pending_ && pending_form_ >= 0) owed_.push_back({static_cast<std::size_t>(pending_form_), Clock::now()});
  reply_pending_ = false;
}

void StepKeeper::ReadFailed() {
  out_of_step_ = true;
  ForgetPendingReply();
}

void StepKeeper::AfterWrite(std::string_view message, bool query) {
  if (!query) return;
  reply_pending_ = true;
  pending_form_ = FormOf(message);
}

bool StepKeeper::InputWaiting(bool askLine) const {
  if (!session_) return false;
  if (input_) {
    VARIANT_BOOL waiting = VARIANT_FALSE;
    Check(input_->InputWaiting(askLine ? VARIANT_TRUE : VARIANT_FALSE, &waiting));
    return waiting != VARIANT_FALSE;
  }
  if (!askLine) return false;
  // Another library: a read of one character that may not wait.
  LONG timeout = 0;
  Check(session_->get_Timeout(&timeout));
  Check(session_->put_Timeout(0));
  vek::com::Bstr taken;
  const HRESULT hr = session_->ReadString(1, taken.GetAddressOf());
  const vek::com::ErrorRecord failure = FAILED(hr) ? vek::com::TakeErrorInfo() : vek::com::ErrorRecord{};
  Check(session_->put_Timeout(timeout));
  if (hr == E_VISA_TMO) return false;
  if (FAILED(hr)) throw StepError(hr, failure, false);
  return true;
}

void StepKeeper::BeforeWrite(bool query, bool inputChecked) {
  if (query && reply_pending_) {
    // The reply of an earlier query was never read: it is still on its way.
    ForgetPendingReply();
    out_of_step_ = true;
  }
  if (!out_of_step_) {
    // Whatever is already waiting cannot be the answer to this query.
    if (!query || inputChecked || !InputWaiting(true)) return;
    out_of_step_ = true;
  }
  if (!session_) throw StepError(E_VISA_INV_OBJECT, {}, false);
  LONG timeout = 0;
  Check(session_->get_Timeout(&timeout));
  // One time-out for all of it, however often a line comes behind the sync reply.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
  TimeoutRestore restore(session_, timeout);
  for (;;) {
    Resync(timeout, end);
    if (!query || !InputWaiting(true)) return;
    // A line came with the sync reply or right behind it.
    out_of_step_ = true;
  }
}

bool StepKeeper::Matches(std::string_view body, const std::string& reply) const {
  if (reply.empty() || !body.ends_with(reply)) return false;
  if (body.size() == reply.size()) return true;
  return sync_.continuing.find(body[body.size() - reply.size() - 1]) == std::string::npos;
}

bool StepKeeper::TakeSyncReply(std::string_view line) {
  if (line.empty() || line.back() != '\n') return false;
  const std::string_view body = FirstLine(line);
  for (auto it = owed_.begin(); it != owed_.end(); ++it) {
    if (!Matches(body, sync_.forms[it->form].reply)) continue;
    // Replies come in order: the tries before this one will not be answered.
    owed_.erase(owed_.begin(), it + 1);
    return owed_.empty();
  }
  return false;
}

long StepKeeper::FreeForm() {
  const std::size_t count = sync_.forms.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t form = (next_form_ + k) % count;
    const bool owed = std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.form == form; });
    if (owed) continue;
    next_form_ = form + 1;
    return static_cast<long>(form);
  }
  return -1;
}

bool StepKeeper::ReadLine(LONG wait, std::string& line) {
  Check(session_->put_Timeout(wait));
  vek::com::Bstr text;
  const HRESULT hr = session_->ReadString(kDropLength, text.GetAddressOf());
  if (hr == E_VISA_TMO) {
    vek::com::TakeErrorInfo();
    return false;
  }
  Check(hr);
  line = Narrow(text.View());
  return true;
}

void StepKeeper::DropWaiting(LONG timeout, Clock::time_point end) {
  if (owed_.empty()) {
    // Nothing owed to look for: a serial line drops its input at once.
    vek::com::ComPtr<ISerial> serial;
    if (SUCCEEDED(vek::com::ComPtr<IMessage>(session_).As(&serial)) && serial) {
      Check(serial->Flush(static_cast<BufferMask>(READ_BUF_DISCARD | IO_IN_BUF_DISCARD), VARIANT_TRUE));
      return;
    }
  }
  // What is there now, read without waiting and looked at for owed replies.
  // A piece without a line end goes with the read that found no more.
  for (std::string piece; ReadLine(0, piece);) {
    TakeSyncReply(piece);
    // An instrument that never stops talking is given the time-out, no more.
    if (Expired(end, timeout)) ThrowOutOfStep();
  }
}

void StepKeeper::Resync(LONG timeout, Clock::time_point end) {
  const Clock::time_point start = Clock::now();
  const auto lifetime = std::max<Clock::duration>(
      kMinOwedLifetime, std::chrono::milliseconds(timeout < 0 ? 0 : timeout) * kOwedLifetimeTimeouts);
  while (!owed_.empty() && start - owed_.front().asked > lifetime) owed_.pop_front();
  DropWaiting(timeout, end);
  if (sync_.forms.empty()) {
    out_of_step_ = false;
    return;
  }
  // A try of a form still owed would be taken for the owed one: its reply,
  // or the time-out, comes first.
  long form = FreeForm();
  std::string line;
  while (form < 0) {
    if (Expired(end, timeout) || !ReadLine(Remaining(end, timeout), line)) ThrowOutOfStep();
    TakeSyncReply(line);
    form = FreeForm();
  }
  if (Expired(end, timeout)) ThrowOutOfStep();
  Check(session_->put_Timeout(Remaining(end, timeout)));
  const std::string& query = sync_.forms[static_cast<std::size_t>(form)].query;
  std::u16string wide(query.begin(), query.end());
  vek::com::Bstr message{std::u16string_view(wide)};
  LONG written = 0;
  Check(session_->WriteString(message, &written));
  owed_.push_back({static_cast<std::size_t>(form), Clock::now()});
  for (;;) {
    if (Expired(end, timeout) || !ReadLine(Remaining(end, timeout), line)) ThrowOutOfStep();
    if (TakeSyncReply(line)) break;
  }
  out_of_step_ = false;
}

}  // namespace vek::visa
