/*
 * Opens a resource and frames messages on its backend's byte stream. Open resolves the name, takes
 * the lock if asked, then connects; a null backend_ is what marks a session as closed. Writes get
 * their end characters appended before they go out, while reads stop at an end character, at the
 * count or at the transport's end of message. Bytes received past that point wait in buffer_ from
 * buffer_pos_ on, and end_at_buffer_end_ remembers whether the transport ended a message after the
 * last of them.
 */
#include "session_core.h"

#include <algorithm>

#include "serial_backend.h"
#include "tcp_backend.h"
#include "usbtmc_backend.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

constexpr std::size_t kChunkSize = 16384;
// Any of these four flags, plain or discarding, drops the input in Flush.
constexpr LONG kInputFlags = READ_BUF | READ_BUF_DISCARD | IO_IN_BUF | IO_IN_BUF_DISCARD;
constexpr LONG kAllFlags = 0xFF;

std::unique_ptr<Backend> OpenBackend(const ResourceAddress& target, const SerialSettings& serial,
                                     LONG open_timeout, const SystemRoots& roots) {
  switch (target.kind) {
    case ResourceKind::kSerial:
      return OpenSerialBackend(target, serial);
    // With an open time-out of 0 a connection still gets 2000 ms; with 10000 it gets 10000. The
    // time starts here, so a wait for the lock is not taken off it.
    case ResourceKind::kTcpSocket:
      // The open time-out is for the lock; a connection gets at least the
      // default I/O time-out.
      return OpenTcpBackend(target, Deadline::After(std::max(open_timeout, SessionCore::kDefaultTimeout)));
    case ResourceKind::kUsb:
      return OpenUsbtmcBackend(target, roots);
    // A GPIB target has no backend here and fails as not found. A session can still report GPIB
    // when an alias presents another kind of resource that way.
    case ResourceKind::kGpib:
      break;
  }
  Fail(E_VISA_RSRC_NFOUND);
}

}  // namespace

std::unique_ptr<SessionCore> SessionCore::Open(std::string_view name, LONG mode, LONG open_timeout,
                                               const std::vector<Alias>& aliases,
                                               const SystemRoots& roots) {
  if ((mode & ~static_cast<LONG>(EXCLUSIVE_LOCK | LOAD_CONFIG)) != 0) Fail(E_VISA_INV_ACC_MODE);
  ResolvedResource resource = Resolve(name, aliases);
  // What failed, in the caller's words: the name opened and, for an alias, its target.
  std::string opening = "Cannot open " + std::string(name);
  if (!EqualsIgnoringCase(resource.name, resource.target.canonical))
    opening += " (alias of " + resource.target.canonical + ")";
  // Made even when no lock is asked for, since reads and writes check access through it and Lock
  // may be called later.
  auto lock = std::make_unique<ResourceLock>(LockKeyOf(resource));
  if (mode & EXCLUSIVE_LOCK) {
    try {
      lock->Lock(Deadline::After(open_timeout), E_VISA_RSRC_LOCKED);
    } catch (VisaError& e) {
      e.set_detail(opening + ": another session holds its exclusive lock (waited " + std::to_string(open_timeout) +
                   " ms)");
      throw;
    }
  }
  // From here the core owns the lock: if opening the backend throws, the core's destructor
  // releases it.
  auto core = std::make_unique<SessionCore>(std::move(resource), std::move(lock));
  try {
    core->AttachBackend(OpenBackend(core->resource_.target, core->serial_, open_timeout, roots));
  } catch (VisaError& e) {
    if (!e.detail().empty()) e.set_detail(opening + ": " + e.detail());
    throw;
  }
  return core;
}

// The target is checked as well as the reported type, so a serial line that an alias presents as
// GPIB or USB also ends reads at the termination character.
SessionCore::SessionCore(ResolvedResource resource, std::unique_ptr<ResourceLock> lock)
    : resource_(std::move(resource)), lock_(std::move(lock)) {
  // A serial line ends reads at the termination character unless told otherwise.
  if (is_serial() || resource_.target.kind == ResourceKind::kSerial) end_in_ = ASRL_END_TERMCHAR;
}

SessionCore::~SessionCore() { Close(); }

// Passes on the time-out already set and keeps the backend's framing answers, so reads and writes
// need not ask again. A null backend leaves the session closed.
void SessionCore::AttachBackend(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  if (!backend_) return;
  backend_->SetTimeout(timeout_);
  // A line that poses as GPIB or USB has no end signal of its own, and the
  // session's callers leave the end of a message to it.
  write_ends_with_line_feed_ = backend_->NeedsLineFeedOnWrite() || (backend_->IsSerial() && !is_serial());
  ends_at_line_feed_ = backend_->EndsAtLineFeed();
}

void SessionCore::CheckOpen() const {
  if (!backend_) Fail(E_VISA_INV_OBJECT);
}

void SessionCore::set_timeout(LONG ms) {
  if (ms < 0 && ms != kInfiniteTimeout) Fail(E_VISA_NSUP_ATTR_STATE);
  if (ms == timeout_) return;
  timeout_ = ms;
  if (backend_) backend_->SetTimeout(ms);
}

// Checked, applied, then stored: if the backend throws, serial_ still holds the former settings.
// On a backend that is not serial the values are just kept.
void SessionCore::set_serial_settings(const SerialSettings& settings) {
  if (!SerialSettingsSupported(settings)) Fail(E_VISA_NSUP_ATTR_STATE);
  if (backend_ && backend_->IsSerial()) backend_->ApplySerial(settings);
  serial_ = settings;
}

void SessionCore::set_end_in(SerialTermination end) {
  if (end != ASRL_END_NONE && end != ASRL_END_TERMCHAR) Fail(E_VISA_NSUP_ATTR_STATE);
  end_in_ = end;
}

void SessionCore::set_end_out(SerialTermination end) {
  if (end != ASRL_END_NONE && end != ASRL_END_TERMCHAR) Fail(E_VISA_NSUP_ATTR_STATE);
  end_out_ = end;
}

// The termination character takes precedence over the line feed: on a socket with ';' enabled, a
// line feed no longer ends a read. With no end character, the count or the transport's end of
// message ends it.
std::optional<char> SessionCore::EndCharacter() const {
  if (term_char_enabled_ || end_in_ == ASRL_END_TERMCHAR) return static_cast<char>(term_char_);
  if (ends_at_line_feed_) return '\n';
  return std::nullopt;
}

std::size_t SessionCore::Write(std::string_view message) {
  std::string out(message);
  return WriteBuffer(out);
}

std::size_t SessionCore::WriteBuffer(std::string& out) {
  CheckOpen();
  lock_->CheckAccess();
  // Taken before anything is appended, as the caller is told of its own bytes.
  const std::size_t given = out.size();
  const char term = static_cast<char>(term_char_);
  // The order matters: with ';' as termination character and a line feed needed, "A" goes out as
  // "A;\n", while with '\n' as termination character the second test finds it there and adds
  // nothing. An empty message stays empty unless EndOut appends to it.
  if (end_out_ == ASRL_END_TERMCHAR && (out.empty() || out.back() != term)) out += term;
  if (write_ends_with_line_feed_ && !out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) backend_->Write(out, Deadline::AtFirstUse(timeout_));
  return given;
}

std::string SessionCore::Read(std::size_t count) {
  std::string scratch;
  const std::string_view message = ReadMessage(count, scratch);
  // A message outside scratch lies in chunk_, which a later read overwrites, so it is copied out.
  return message.data() == scratch.data() ? scratch : std::string(message);
}

std::string_view SessionCore::ReadMessage(std::size_t count, std::string& scratch) {
  CheckOpen();
  lock_->CheckAccess();
  if (count == 0) return {};
  // Counted from now: a reply that comes in pieces has the time-out for all
  // of them, not a time-out for each.
  const Deadline deadline = Deadline::After(timeout_);
  const std::optional<char> end = EndCharacter();
  if (!end || !buffer_.empty()) return ReadPieces(count, scratch, deadline, end, true);
  // Nothing kept from before, and most replies come whole in one piece: such
  // a reply is handed out from the piece itself, and only what follows its
  // end is kept for the next read.
  if (chunk_.empty()) chunk_.resize(kChunkSize);
  const ReadResult r = backend_->ReadStart(chunk_, deadline);
  const std::string_view got(chunk_.data(), r.size);
  // The end counts only within the first count bytes. With count 3 and "ABCD\n" none is found, so
  // the piece is kept and ReadPieces hands out "ABC", leaving "D\n".
  const std::size_t at = got.substr(0, count).find(*end);
  if (at == std::string_view::npos) {
    buffer_.assign(got);
    end_at_buffer_end_ = r.end_of_message;
    return ReadPieces(count, scratch, deadline, end, false);
  }
  // For "1.5\n2.5\n" the end is at 3: "1.5\n" is returned and "2.5\n" kept, along with whether the
  // transport's message ended there. If nothing follows, the transport's end is spent with this
  // reply and must not end the next one.
  if (at + 1 < got.size()) {
    buffer_.assign(got.substr(at + 1));
    end_at_buffer_end_ = r.end_of_message;
  }
  return got.substr(0, at + 1);
}

std::string_view SessionCore::ReadPieces(std::size_t count, std::string& out, const Deadline& deadline,
                                         std::optional<char> end, bool first_wait) {
  out.clear();
  for (;;) {
    std::string_view avail(buffer_.data() + buffer_pos_, buffer_.size() - buffer_pos_);
    std::size_t take = std::min(count - out.size(), avail.size());
    bool done = false;
    if (end) {
      std::size_t at = avail.substr(0, take).find(*end);
      if (at != std::string_view::npos) {
        take = at + 1;
        done = true;
      }
    }
    out.append(avail.substr(0, take));
    buffer_pos_ += take;
    if (out.size() == count) done = true;
    // The transport's end applies once its last byte is taken. If "ABCDEF" ends a message and
    // count is 4, the first read gives "ABCD" and leaves the flag set; the next gives "EF" and
    // ends there. Clearing the flag even when the count was met keeps the next read from returning
    // an empty message.
    if (buffer_pos_ == buffer_.size()) {
      buffer_.clear();
      buffer_pos_ = 0;
      if (end_at_buffer_end_) {
        end_at_buffer_end_ = false;
        done = true;
      }
    }
    if (done) return out;
    if (chunk_.empty()) chunk_.resize(kChunkSize);
    // The buffer is drained here, since otherwise the count or the end character would have
    // finished the read. ReadStart is for the first wait of a message, ReadSome for its further
    // pieces.
    ReadResult r = first_wait ? backend_->ReadStart(chunk_, deadline) : backend_->ReadSome(chunk_, deadline);
    first_wait = false;
    buffer_.append(chunk_.data(), r.size);
    end_at_buffer_end_ = r.end_of_message;
  }
}

// The flag goes with the bytes it describes; left set, it could end a later read too early.
void SessionCore::DiscardBuffered() {
  buffer_.clear();
  buffer_pos_ = 0;
  end_at_buffer_end_ = false;
}

bool SessionCore::InputWaiting(bool ask_line) {
  CheckOpen();
  return buffer_pos_ < buffer_.size() || (ask_line && backend_->InputReady());
}

void SessionCore::Flush(LONG mask) {
  CheckOpen();
  if (mask == 0 || (mask & ~kAllFlags) != 0) Fail(E_VISA_INV_MASK);
  if (mask & kInputFlags) {
    DiscardBuffered();
    backend_->DiscardInput();
  }
  // Output is discarded before draining, so a mask with both flags does not wait for bytes it
  // drops.
  if (mask & IO_OUT_BUF_DISCARD) backend_->DiscardOutput();
  if (mask & IO_OUT_BUF) backend_->DrainOutput(Deadline::After(timeout_));
  // WRITE_BUF: writes are not buffered here, so there is nothing to send.
}

// A lock not gained in time is E_VISA_TMO here, but E_VISA_RSRC_LOCKED when Open asks for it.
void SessionCore::Lock(LONG timeout_ms) {
  CheckOpen();
  lock_->Lock(Deadline::After(timeout_ms), E_VISA_TMO);
}

void SessionCore::Unlock() {
  CheckOpen();
  lock_->Unlock();
}

// May run twice, as the destructor calls it after an explicit Close. The backend goes before the
// lock, so a session waiting for the lock does not get it while this one still has the device
// open.
void SessionCore::Close() {
  backend_.reset();
  if (lock_) lock_->ReleaseAll();
  DiscardBuffered();
}

}  // namespace vek::visa
