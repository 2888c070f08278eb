#pragma once
// One open VISA session without its COM clothing: the resource it reports,
// its backend, its lock, its attributes, and message framing on top of the
// backend's byte stream. Not thread-safe; the COM session serialises calls.
//
// Reads: a read returns at most `count` characters and ends after the end
// character, which is the termination character when it is enabled or when
// EndIn is ASRL_END_TERMCHAR (the default on serial lines), else a line feed
// on sockets; on USB the device's end of message also ends it. Bytes after
// the end stay buffered for the next read. A time-out fails the read
// (E_VISA_TMO) and drops what it had taken, as VISA does.
// Writes: with EndOut ASRL_END_TERMCHAR the termination character is appended
// unless the text already ends with it; on sockets a line feed likewise, and
// so on a serial line that an alias presents as another interface (GPIB,
// USB): a line feed stands in for that interface's end of message.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "resolver.h"
#include "resource_lock.h"
#include "usbtmc_sysfs.h"

namespace vek::visa {

class SessionCore {
 public:
  static constexpr LONG kDefaultTimeout = 2000;

  // Opens `name` (through the alias file's aliases). mode: NO_LOCK,
  // EXCLUSIVE_LOCK, either with LOAD_CONFIG; with EXCLUSIVE_LOCK the lock is
  // taken before the connection, waiting at most open_timeout ms
  // (E_VISA_RSRC_LOCKED). Throws VisaError.
  static std::unique_ptr<SessionCore> Open(std::string_view name, LONG mode, LONG open_timeout,
                                           const std::vector<Alias>& aliases,
                                           const SystemRoots& roots = {});

  SessionCore(ResolvedResource resource, std::unique_ptr<ResourceLock> lock);
  ~SessionCore();

  const std::string& resource_name() const { return resource_.name; }
  SHORT interface_type() const { return resource_.interface_type; }
  bool is_serial() const { return resource_.interface_type == INTF_ASRL; }
  bool is_gpib() const { return resource_.interface_type == INTF_GPIB; }

  LONG timeout() const { return timeout_; }
  void set_timeout(LONG ms);  // -1 infinite; other negatives E_VISA_NSUP_ATTR_STATE

  BYTE termination_character() const { return term_char_; }
  void set_termination_character(BYTE c) { term_char_ = c; }
  bool termination_character_enabled() const { return term_char_enabled_; }
  void set_termination_character_enabled(bool on) { term_char_enabled_ = on; }

  const SerialSettings& serial_settings() const { return serial_; }
  // Checks and applies (E_VISA_NSUP_ATTR_STATE for a value termios lacks).
  void set_serial_settings(const SerialSettings& settings);
  SerialTermination end_in() const { return end_in_; }
  void set_end_in(SerialTermination end);
  SerialTermination end_out() const { return end_out_; }
  void set_end_out(SerialTermination end);

  bool readdressing() const { return readdressing_; }
  void set_readdressing(bool on) { readdressing_ = on; }

  // Bytes (one per character) of one message; returns how many were given.
  std::size_t Write(std::string_view message);
  // The same from a buffer the caller lets it use: the message's end is
  // appended there, so nothing is copied.
  std::size_t WriteBuffer(std::string& message);
  std::string Read(std::size_t count);
  // The same without a copy where it can: the message is valid until the
  // next call, and lies in `scratch` or in the session's own buffer.
  std::string_view ReadMessage(std::size_t count, std::string& scratch);
  // mask: BufferMask flags (E_VISA_INV_MASK for none or unknown ones).
  void Flush(LONG mask);
  // Input received and not yet read, kept here or (ask_line) waiting on the line.
  bool InputWaiting(bool ask_line);

  void Lock(LONG timeout_ms);
  void Unlock();
  bool lock_held() const { return lock_->Held(); }

  void Close();
  bool closed() const { return !backend_; }

  void AttachBackend(std::unique_ptr<Backend> backend);

 private:
  std::optional<char> EndCharacter() const;
  // Reads piece by piece into `out` from what is kept and what comes.
  std::string_view ReadPieces(std::size_t count, std::string& out, const Deadline& deadline,
                              std::optional<char> end, bool first_wait);
  void CheckOpen() const;
  void DiscardBuffered();

  ResolvedResource resource_;
  std::unique_ptr<ResourceLock> lock_;
  std::unique_ptr<Backend> backend_;

  LONG timeout_ = kDefaultTimeout;
  BYTE term_char_ = '\n';
  bool term_char_enabled_ = false;
  SerialSettings serial_;
  SerialTermination end_in_ = ASRL_END_NONE;
  SerialTermination end_out_ = ASRL_END_NONE;
  bool readdressing_ = true;
  // What the backend says of its messages, kept from when it was attached.
  bool write_ends_with_line_feed_ = false;
  bool ends_at_line_feed_ = false;

  std::string buffer_;       // received, not yet read; starts at buffer_pos_
  std::size_t buffer_pos_ = 0;
  bool end_at_buffer_end_ = false;  // the transport ended a message there
  std::vector<char> chunk_;
};

}  // namespace vek::visa
