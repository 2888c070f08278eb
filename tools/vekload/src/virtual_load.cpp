/*
 * Puts one simulated instrument behind a TCP port, a pty and direct calls from the program. All
 * three routes meet in Impl::Process, which records the message, runs it in the instrument's
 * dialect and lets the fault plan alter the reply. One mutex guards the instrument, faults,
 * transcript and monitor, because session threads and the caller's thread work on them together.
 * The public methods are mostly thin wrappers that take this lock for a single step and hand back
 * copies.
 */
#include "vekload/virtual_load.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "fault_plan.h"
#include "instrument.h"
#include "legacy_engine.h"
#include "number_text.h"
#include "pty_server.h"
#include "scpi_engine.h"
#include "tcp_server.h"

namespace vek::vekload {

using detail::Dialect;
using detail::Outcome;

class VirtualLoad::Impl {
 public:
  static constexpr std::size_t kTranscriptLimit = 100000;

  // The hooks capture only `this` and run once a server has been started, so they can be handed
  // over while the object is still being built.
  explicit Impl(const LoadConfig& cfg)
      : inst_(cfg),
        tcp_(Hooks(), cfg.tcp_clients),
        pty_(Hooks()) {}

  detail::SessionHooks Hooks() {
    return {[this](const std::string& line) { return Process(line); }, [this] { Overflow(); },
            [this]() -> std::optional<std::string> {
              // StreamUnit gives a pointer that may go stale once another thread changes the
              // faults, so the text is copied before the lock is released.
              std::lock_guard<std::mutex> lock(mutex_);
              const std::string* unit = faults_.StreamUnit();
              return unit ? std::optional<std::string>(*unit) : std::nullopt;
            }};
  }

  // Recording, execution and faults share one lock, so messages from several clients run one at a
  // time and the transcript shows the order in which they ran.
  Outcome Process(const std::string& line) {
    Outcome out;
    std::function<void(const std::string&, const std::string&)> monitor;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      transcript_.push_back(line);
      // Only the transcript is trimmed. After 100001 messages it holds 100000 lines while
      // received_ stands at 100001, so WaitForTranscript can still wait for counts beyond the
      // limit.
      if (transcript_.size() > kTranscriptLimit) transcript_.pop_front();
      ++received_;
      auto reply = inst_.traits().dialect == Dialect::kScpi ? detail::ExecuteScpi(inst_, line)
                                                             : detail::ExecuteLegacy(inst_, line);
      out = faults_.Apply(std::move(reply));
      // Copied so that it can be called after the lock is gone. The mutex is not recursive, and a
      // monitor that asks for Transcript() would otherwise deadlock.
      monitor = monitor_;
    }
    received_cv_.notify_all();
    // Runs on whichever thread brought the message, before the session writes the reply or waits
    // out a delay. It sees only the main reply bytes, empty when there are none, and not the lead
    // or behind parts.
    if (monitor) monitor(line, out.bytes ? *out.bytes : std::string());
    return out;
  }

  // An overlong message does not pass through Process, so it leaves an error in the queue but no
  // line in the transcript.
  void Overflow() {
    std::lock_guard<std::mutex> lock(mutex_);
    inst_.errors().Push(inst_.traits().dialect == Dialect::kScpi ? int{detail::kTooMuchData} : int{detail::kLegacySyntax});
  }

  // The plain auto return type yields a value, so the result is complete before the lock is
  // released. The callable must not use a public method that locks again. If it throws, the guard
  // still unlocks.
  template <typename F>
  auto Locked(F f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return f();
  }

  // Call it with mutex_ held, as the reference points into the live instrument; the callers copy
  // what they need inside Locked.
  const detail::ChannelState& Channel(int number) const {
    const detail::ChannelState* ch = inst_.Find(number);
    if (!ch) throw std::out_of_range("vekload: no channel " + detail::FormatInt(number));
    return *ch;
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable received_cv_;
  detail::Instrument inst_;
  detail::FaultPlan faults_;
  std::deque<std::string> transcript_;
  std::size_t received_ = 0;  // since the last ClearTranscript
  std::function<void(const std::string&, const std::string&)> monitor_;
  // The servers come last so that they are destroyed first, while the mutex, instrument and faults
  // their hooks use still exist.
  detail::TcpServer tcp_;
  detail::PtyServer pty_;
};

VirtualLoad::VirtualLoad(LoadConfig cfg) : impl_(std::make_unique<Impl>(cfg)) {}

VirtualLoad::~VirtualLoad() { Stop(); }

uint16_t VirtualLoad::StartTcp(uint16_t port) { return impl_->tcp_.Start(port); }
std::string VirtualLoad::StartPty() { return impl_->pty_.Start(); }

// Must run without mutex_ held: stopping TCP joins session threads, and one of them may be waiting
// for that mutex in Process.
void VirtualLoad::Stop() {
  impl_->tcp_.Stop();
  impl_->pty_.Stop();
}

uint16_t VirtualLoad::TcpPort() const { return impl_->tcp_.port(); }
std::string VirtualLoad::PtyPath() const { return impl_->pty_.path(); }

// The port is 0 while TCP is not serving, so the string is of use only between StartTcp and Stop.
std::string VirtualLoad::TcpResource() const {
  return "TCPIP0::127.0.0.1::" + detail::FormatInt(TcpPort()) + "::SOCKET";
}

std::string VirtualLoad::PtyResource() const { return "ASRL" + PtyPath() + "::INSTR"; }

// Takes the same path as a connected client, so the message is recorded and uses up faults in the
// same way. Delay, drop and lead act only in a stream session and are ignored here. One trailing
// newline is removed, so "1\n" comes back as "1".
std::string VirtualLoad::Execute(const std::string& line) {
  Outcome out = impl_->Process(line);
  if (!out.bytes) return {};
  std::string reply = std::move(*out.bytes);
  if (out.behind) reply += *out.behind;
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

std::vector<std::string> VirtualLoad::Transcript() const {
  return impl_->Locked([&] { return std::vector<std::string>(impl_->transcript_.begin(), impl_->transcript_.end()); });
}

void VirtualLoad::ClearTranscript() {
  // The count is reset together with the lines, so a later WaitForTranscript counts from this
  // point.
  impl_->Locked([&] {
    impl_->transcript_.clear();
    impl_->received_ = 0;
  });
}

// Counts messages since the last clear, including those already received, so it may return at
// once. A waiter that sees the count also finds the message executed, since both happen under one
// lock. False means the timeout passed first.
bool VirtualLoad::WaitForTranscript(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mutex_);
  return impl_->received_cv_.wait_for(lock, timeout, [&] { return impl_->received_ >= n; });
}

void VirtualLoad::InjectNoReply(int n) {
  impl_->Locked([&] { impl_->faults_.NoReply(n); });
}

void VirtualLoad::QueueError(int code, std::string text) {
  impl_->Locked([&] { impl_->inst_.errors().Push(code, std::move(text)); });
}

void VirtualLoad::ReplaceNextReply(std::string raw) {
  impl_->Locked([&] { impl_->faults_.Replace(std::move(raw)); });
}

// ReplaceNextReply takes the lock itself, so this call must stay outside Locked.
void VirtualLoad::InjectMalformedReply() { ReplaceNextReply(detail::FaultPlan::kMalformed); }

void VirtualLoad::TruncateNextReply(std::size_t keep) {
  impl_->Locked([&] { impl_->faults_.Truncate(keep); });
}

void VirtualLoad::InjectLongReply(std::size_t bytes) {
  impl_->Locked([&] { impl_->faults_.Lengthen(bytes); });
}

void VirtualLoad::DropAfterNextMessage() {
  impl_->Locked([&] { impl_->faults_.DropNext(); });
}

void VirtualLoad::DelayReply(std::size_t n, std::chrono::milliseconds delay) {
  impl_->Locked([&] { impl_->faults_.Delay(n, delay); });
}

void VirtualLoad::DelayReplies(std::size_t n, std::size_t count, std::chrono::milliseconds delay) {
  impl_->Locked([&] { impl_->faults_.DelayRun(n, count, delay); });
}

// This method and the next four differ only in the LinePlace they pass to the fault plan.
void VirtualLoad::SendLineAfterReply(std::size_t n, std::string raw) {
  impl_->Locked([&] { impl_->faults_.Line(n, std::move(raw), detail::LinePlace::kAfterReply); });
}

void VirtualLoad::SendLineAheadOfReply(std::size_t n, std::string raw) {
  impl_->Locked([&] { impl_->faults_.Line(n, std::move(raw), detail::LinePlace::kAheadOfReply); });
}

void VirtualLoad::SendLineBehindReply(std::size_t n, std::string raw) {
  impl_->Locked([&] { impl_->faults_.Line(n, std::move(raw), detail::LinePlace::kBehindReply); });
}

void VirtualLoad::SendLineBeforeReply(std::size_t n, std::string raw) {
  impl_->Locked([&] { impl_->faults_.Line(n, std::move(raw), detail::LinePlace::kBeforeReply); });
}

void VirtualLoad::ReplaceReply(std::size_t n, std::string raw) {
  impl_->Locked([&] { impl_->faults_.Line(n, std::move(raw), detail::LinePlace::kInsteadOfReply); });
}

void VirtualLoad::StartEndlessStream(std::size_t n, std::string unit) {
  impl_->Locked([&] { impl_->faults_.Stream(n, std::move(unit)); });
}

// A session that has begun a chunk still sends the rest of it, so some stream bytes can follow
// this call.
void VirtualLoad::StopEndlessStream() {
  impl_->Locked([&] { impl_->faults_.Stream(0, std::string()); });
}

// Affects the fault plan alone; the transcript and the instrument's settings and errors stay.
void VirtualLoad::ClearFaults() {
  impl_->Locked([&] { impl_->faults_.Clear(); });
}

void VirtualLoad::SetMaker(std::string maker) {
  impl_->Locked([&] { impl_->inst_.SetMaker(std::move(maker)); });
}

void VirtualLoad::SetSerial(std::string serial) {
  impl_->Locked([&] { impl_->inst_.SetSerial(std::move(serial)); });
}

void VirtualLoad::SetFirmware(std::string firmware) {
  impl_->Locked([&] { impl_->inst_.SetFirmware(std::move(firmware)); });
}

// A negative channel sets the source of every channel. A number that matches none changes nothing
// and does not throw.
void VirtualLoad::SetSource(double volts, double ohms, int channel) {
  impl_->Locked([&] {
    for (auto& ch : impl_->inst_.channels())
      if (channel < 0 || ch.number == channel) ch.source = {volts, ohms};
  });
}

void VirtualLoad::SetQuestionable(int channel, unsigned bits) {
  impl_->Locked([&] {
    detail::ChannelState* ch = impl_->inst_.Find(channel);
    if (!ch) throw std::out_of_range("vekload: no channel " + detail::FormatInt(channel));
    // Replaces the bits forced earlier; they are not combined.
    ch->ques_forced = bits;
  });
}

void VirtualLoad::SetModelName(std::string name) {
  impl_->Locked([&] { impl_->inst_.SetModelName(std::move(name)); });
}

// Asks the instrument directly, so no transcript line is written and no pending fault is used up.
std::string VirtualLoad::Identity() const {
  return impl_->Locked([&] {
    return impl_->inst_.traits().dialect == Dialect::kScpi ? impl_->inst_.ScpiIdentity()
                                                            : impl_->inst_.LegacyIdentity();
  });
}

std::vector<int> VirtualLoad::ChannelNumbers() const {
  return impl_->Locked([&] {
    std::vector<int> numbers;
    for (const auto& ch : impl_->inst_.channels()) numbers.push_back(ch.number);
    return numbers;
  });
}

int VirtualLoad::SelectedChannel() const {
  return impl_->Locked([&] { return impl_->inst_.Selected().number; });
}

ChannelSettings VirtualLoad::Channel(int number) const {
  return impl_->Locked([&] { return impl_->Channel(number).settings; });
}

ProgramState VirtualLoad::Program(int channel, int program) const {
  return impl_->Locked([&] {
    // Checked here because the index below is unchecked. kMaxProgram itself is a valid number.
    if (program < 0 || program > detail::kMaxProgram) throw std::out_of_range("vekload: no such program");
    return impl_->Channel(channel).programs[static_cast<std::size_t>(program)];
  });
}

StoreMemory VirtualLoad::Memory(int channel, int index) const {
  // at() does the range check: a negative index turns into a huge unsigned number and throws
  // std::out_of_range as well.
  return impl_->Locked([&] { return impl_->Channel(channel).memories.at(static_cast<std::size_t>(index)); });
}

RunState VirtualLoad::Run(int channel) const {
  return impl_->Locked([&] { return impl_->Channel(channel).run; });
}

std::vector<int> VirtualLoad::Coupled() const {
  return impl_->Locked([&] { return impl_->inst_.coupled(); });
}

bool VirtualLoad::TriggerArmed() const {
  return impl_->Locked([&] { return impl_->inst_.armed(); });
}

std::vector<std::pair<int, std::string>> VirtualLoad::Errors() const {
  return impl_->Locked([&] { return impl_->inst_.errors().Entries(); });
}

// Takes effect with the next message. One already past the copy in Process may still call the old
// function after this returns, so what that function captures must live long enough.
void VirtualLoad::SetMonitor(std::function<void(const std::string& in, const std::string& out)> fn) {
  impl_->Locked([&] { impl_->monitor_ = std::move(fn); });
}

}  // namespace vek::vekload
