#pragma once
// One open connection to an instrument. The session above frames messages
// (end characters, counts, leftover bytes); a backend only moves bytes within
// a deadline and reports failures as VisaError:
//   E_VISA_TMO        nothing could be moved before the deadline
//   E_VISA_CONN_LOST  the peer went away (end of file, hang-up, reset)
//   E_VISA_IO         any other failure of the line
#include <cstddef>
#include <span>
#include <string_view>

#include "deadline.h"
#include "visa/visacom.h"

namespace vek::visa {

struct SerialSettings {
  LONG baud_rate = 9600;
  SHORT data_bits = 8;
  SerialStopBits stop_bits = ASRL_STOP_ONE;
  SerialParity parity = ASRL_PAR_NONE;
  LONG flow_control = ASRL_FLOW_NONE;  // SerialFlowControl flags
};

struct ReadResult {
  std::size_t size = 0;
  bool end_of_message = false;  // the transport marked the end (USB EOM)
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Writes every byte, or throws.
  virtual void Write(std::string_view data, const Deadline& deadline) = 0;
  // Waits for input and reads at least one byte (at most buffer.size()).
  virtual ReadResult ReadSome(std::span<char> buffer, const Deadline& deadline) = 0;
  // The same for the first read of a message, while the session's whole
  // time-out (the last SetTimeout) is still ahead: a backend that can wait
  // inside the receive itself saves the wait before it. Deadlines given to a
  // backend start at their first use, so one it never asks costs nothing.
  virtual ReadResult ReadStart(std::span<char> buffer, const Deadline& deadline) { return ReadSome(buffer, deadline); }
  // The session's I/O time-out changed (ms; -1 infinite, 0 no wait).
  virtual void SetTimeout(LONG) {}

  // True when a message on this transport ends with a line feed unless the
  // session's termination character says otherwise (sockets).
  virtual bool EndsAtLineFeed() const { return false; }
  // True when every written message must end with a line feed (sockets).
  virtual bool NeedsLineFeedOnWrite() const { return false; }

  // Serial lines only; elsewhere the settings are kept by the session alone.
  virtual bool IsSerial() const { return false; }
  virtual void ApplySerial(const SerialSettings&) {}
  // Drops input that has arrived but not been read (serial lines, sockets).
  virtual void DiscardInput() {}
  // True when input has arrived that no read has taken; never waits.
  virtual bool InputReady() { return false; }
  virtual void DiscardOutput() {}
  virtual void DrainOutput(const Deadline&) {}
};

}  // namespace vek::visa
