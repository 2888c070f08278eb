#pragma once
// The virtual load: an emulated instrument of the whole family, served on a
// loopback TCP port and on a pseudo-terminal, or driven directly with
// Execute(). Tests start one in-process and assert on its transcript.
//
// Transport rules: one client at a time, like the instrument, unless
// LoadConfig::tcp_clients allows more TCP clients. A client beyond them is
// not refused: its connection waits in the listen queue and is served when
// one of them disconnects. Messages end with LF (CR LF is
// accepted); every reply ends with LF.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vekload/state.h"

namespace vek::vekload {

// One occupied slot of the frame model.
struct SlotConfig {
  int slot = 1;
  int model_number = 60;       // unit model: 60 or 110
  std::string role = "MAST";   // "MAST" starts a channel, "SLAV" joins it
};

// Full-scale values of one unit of a single-channel SCPI model; the ratings
// reply reports them times 1.05 (current, power, conductance).
struct Ratings {
  double current = 132.0;
  double power = 660.0;
  double voltage = 150.0;
  double conductance = 88.0;
  double slew_max = 2.5;       // A/us in the HIGH current range
  double soft_start_max = 0.1; // seconds
};

struct LoadConfig {
  std::string model = "6TA";   // 6T 6TA 6TL 6TK VEK-Y 8T 8TK (case ignored)
  int model_number = 0;        // 0: the model's usual number (6TA: 506)
  std::string firmware = "1.09";
  std::string serial{};        // empty: "QV000001"
  std::string maker{};         // empty: "QUELMOR"
  int boost = 0;               // units working as one channel (0 and 1: one)
  std::vector<SlotConfig> slots{};  // VEK-Y frame; empty: 1 MAST 60, 2 SLAV 60, 3 MAST 110
  Ratings ratings{};           // single-channel SCPI models
  std::string ratings_reply{}; // raw "SYST:FORM?" reply instead of the derived one
  std::string model_name{};    // raw model name instead of the derived one
  double source_voltage = 12.0;     // the device under test: open-circuit voltage
  double source_resistance = 0.05;  // and internal resistance
  // TCP clients served at once, sharing the one instrument (its settings and
  // error queue); each gets the replies to its own messages. Further clients
  // wait in the listen queue.
  std::size_t tcp_clients = 1;
};

class VirtualLoad {
 public:
  explicit VirtualLoad(LoadConfig cfg = {});
  ~VirtualLoad();  // stops and joins everything
  VirtualLoad(const VirtualLoad&) = delete;
  VirtualLoad& operator=(const VirtualLoad&) = delete;

  // Transports. Both may run at once; they share one instrument.
  uint16_t StartTcp(uint16_t port = 0);  // bound port on 127.0.0.1
  std::string StartPty();                // slave device path, e.g. /dev/pts/7
  void Stop();
  uint16_t TcpPort() const;              // 0 when not serving
  std::string PtyPath() const;           // empty when not serving
  std::string TcpResource() const;       // "TCPIP0::127.0.0.1::<port>::SOCKET"
  std::string PtyResource() const;       // "ASRL<path>::INSTR"

  // Processes one message (without terminator) as if received; returns the
  // reply without its final LF, "" when there is none. Recorded and subject
  // to the injected faults like a received message.
  std::string Execute(const std::string& line);

  // Every received message, one entry per line, exactly as received without
  // its terminator (at most the last 100000 are kept).
  std::vector<std::string> Transcript() const;
  void ClearTranscript();
  // Waits until the transcript holds at least n entries; false on time-out.
  bool WaitForTranscript(std::size_t n, std::chrono::milliseconds timeout) const;

  // Fault injection; each applies to the next messages that produce a reply,
  // in this order of precedence: drop, no reply, replace, truncate, lengthen.
  void InjectNoReply(int n);                       // next n replies are not sent
  void QueueError(int code, std::string text);     // appended to the error queue
  void ReplaceNextReply(std::string raw);          // sent exactly as given
  void InjectMalformedReply();                     // next reply is garbage
  void TruncateNextReply(std::size_t keep);        // next reply cut to keep chars + LF
  void InjectLongReply(std::size_t bytes = 100000);  // next reply padded to bytes
  void DropAfterNextMessage();                     // close after the next message
  // The reply to the n-th message from now (1: the next one, whatever it is)
  // is sent `delay` late, as a busy instrument would: the messages after it
  // wait and are answered in order. Transports only; Execute() ignores it.
  void DelayReply(std::size_t n, std::chrono::milliseconds delay);
  // `count` late replies in a row: the reply to the n-th message from now (or
  // the first reply after it) and the next count - 1 replies each wait
  // `delay`. Transports only.
  void DelayReplies(std::size_t n, std::size_t count, std::chrono::milliseconds delay);
  // Scheduled lines, sent exactly as given with the n-th message from now
  // (1: the next one, whatever it is; a message without a reply still sends
  // them). Several may be scheduled. After the reply they leave in the same
  // write, so they are already waiting when the client's next message goes
  // out; before the reply they reach the client as if they answered it.
  void SendLineAfterReply(std::size_t n, std::string raw);
  void SendLineBeforeReply(std::size_t n, std::string raw);
  // Sent as soon as the n-th message from now is in, ahead of its reply
  // however late that comes (DelayReply): a line the instrument sends after
  // a query and before its reply. Transports only.
  void SendLineAheadOfReply(std::size_t n, std::string raw);
  // The same as SendLineAfterReply but right behind the reply, in a write of
  // its own: it reaches the client after the reply, a moment later.
  void SendLineBehindReply(std::size_t n, std::string raw);
  // The reply to the n-th message from now is replaced by `raw` (garbage).
  void ReplaceReply(std::size_t n, std::string raw);
  // From the n-th message from now on (after its reply; 0: at once) `unit`
  // is sent over and over, about 512 bytes a millisecond, while the
  // messages are still read and answered in between, until
  // StopEndlessStream() or ClearFaults(). Transports only.
  void StartEndlessStream(std::size_t n, std::string unit);
  void StopEndlessStream();
  void ClearFaults();

  // Identity changes at run time (a foreign maker, a short serial number).
  void SetMaker(std::string maker);
  void SetSerial(std::string serial);
  void SetFirmware(std::string firmware);
  // A model name no driver knows, for instance ("" goes back to the derived one).
  void SetModelName(std::string name);

  // The device under test seen by a channel (-1: every channel).
  void SetSource(double volts, double ohms, int channel = -1);
  // Forces bits into the questionable condition register (protection states).
  void SetQuestionable(int channel, unsigned bits);

  // State inspection (thread-safe copies). Channels are named by the
  // instrument's own numbers: 1 on single-channel models, the master slots on
  // the frame, 0 to 15 on the 16-channel models. Programs likewise: 1 to 11
  // on SCPI models; 1 to 7, 8 (fast) and 16 (last value) on the older set.
  std::string Identity() const;                    // the identification reply
  std::vector<int> ChannelNumbers() const;
  int SelectedChannel() const;
  ChannelSettings Channel(int number) const;
  ProgramState Program(int channel, int program) const;
  StoreMemory Memory(int channel, int index) const;
  RunState Run(int channel) const;
  std::vector<int> Coupled() const;                // frame: coupled channels
  bool TriggerArmed() const;
  std::vector<std::pair<int, std::string>> Errors() const;  // queued, oldest first

  // Called for every message with the reply sent ("" when none); for the
  // program's verbose output. Runs on a transport thread.
  void SetMonitor(std::function<void(const std::string& in, const std::string& out)> fn);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vek::vekload
