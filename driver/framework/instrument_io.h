#pragma once
// The driver's one channel to the instrument: a VISA COM session with text
// writes and reads and formatted helpers for numbers and texts. Every failure
// is thrown as CViException with the VISA COM HRESULT (E_VISA_INV_OBJECT when
// there is no session). No lock of its own: callers hold the session lock.
//
// Replies are matched to queries by order alone: the session's step keeper
// (visa/step_keeper.h) gets it back in step after any exchange that failed
// (a write error, a time-out, a cut reply, a reply of the wrong shape) and
// before any query that finds input already waiting, all within the
// session's time-out. Once the instrument answered its identification query,
// that query and its reply are what the keeper syncs with; identification
// replies still owed by earlier queries (resyncs that timed out, a caller's
// own raw query) are counted across failures, so a late one is never taken
// for the one the resync waits for.
#include <string>
#include <string_view>

#include "com/bstr.h"
#include "com/comptr.h"
#include "framework/errors.h"
#include "framework/model_info.h"
#include "visa/step_keeper.h"
#include "visa/visacom.h"

class CDriverSession;

class CInstrumentIo {
 public:
  // Replies are read with this bound unless a caller asks otherwise.
  static constexpr LONG kReplyLength = 256;

  CInstrumentIo() = default;
  ~CInstrumentIo();
  CInstrumentIo(const CInstrumentIo&) = delete;
  CInstrumentIo& operator=(const CInstrumentIo&) = delete;

  // Opens a session through "VISA.GlobalRM", else "AgilentRM.SRMCls"
  // (neither: E_VISA_SYSTEM_ERROR). A session kept from before is replaced.
  void Open(std::u16string_view resource, LONG accessMode, LONG openTimeout,
            const char16_t* visaOptions = nullptr);
  // Closes an open session; a failing close is swallowed (the session then
  // counts as open). The session object stays referenced.
  void Close();
  // Releases the exclusive lock taken by Open.
  void Unlock();
  // The driver session whose exchange turn every message and reply takes
  // first (driver_session.h); none: no turn is taken.
  void SetDriverSession(CDriverSession* session) { m_driverSession = session; }
  // Takes that turn now, for a caller that trusts what another program left
  // (the shared channel selection) until its own exchange: waits at most the
  // session's time-out (E_VISA_TMO). Nothing without a session.
  void TakeTurn();

  // Gets the session back in step first when it is out of step (above).
  void Write(std::string_view command);
  // One reply of at most `count` characters, as the session gives it. A reply
  // that fills the count without a line end was cut: its rest is dropped
  // before the next exchange. More input right behind the reply means a line
  // came that nobody asked for, before or after it: the reply cannot be
  // trusted (E_IVI_UNEXPECTED_RESPONSE).
  std::string Read(LONG count = kReplyLength);
  // One piece of a reply as the session gives it, for callers that take a
  // reply in parts (the serial link's drain, raw reads of a client): a piece
  // that fills the count is no fault, the rest is read next.
  std::string ReadPart(LONG count);
  // A client's own message and reads, byte for byte, under the same step
  // keeping: a query written here owes its reply until it is read.
  void WriteRaw(BSTR data);
  vek::com::Bstr ReadRaw(LONG count);
  // A reply the caller could not use: the session is out of step, and the
  // call fails with E_IVI_UNEXPECTED_RESPONSE.
  [[noreturn]] void Unexpected();
  // One reply that must be whole, as a number is: a cut reply fails
  // (E_IVI_UNEXPECTED_RESPONSE).
  std::string ReadWhole(LONG count = kReplyLength);

  // "<command> <value><suffix>" with `precision` decimals in fixed notation.
  // A value that is not finite is refused (E_IVI_INVALID_VALUE) and nothing
  // is written.
  void WriteReal(std::string_view command, int precision, double value, std::string_view suffix = {});
  // "<command> <value><suffix>"
  void WriteInt(std::string_view command, long value, std::string_view suffix = {});
  // "<command> <text>"
  void WriteString(std::string_view command, std::string_view text);

  // The reply's number: exactly one number with nothing but blanks around it
  // (and the line end). A reply the driver cannot use fails
  // (E_IVI_UNEXPECTED_RESPONSE): cut, blank, without digits, with anything
  // else beside the number ("12,5", "0x1A", "2.5V"), "nan" or "inf", or
  // outside the double range. 9.9e37 gives +inf, -9.9e37 -inf, 9.91e37 NaN.
  double QueryReal(std::string_view command);
  // The reply's number cut toward zero; fails as QueryReal does, and for a
  // number outside the 32-bit range.
  LONG QueryInt(std::string_view command);
  // The reply's first line (up to CR or LF), at most 127 characters.
  std::string QueryString(std::string_view command);

  // One identification attempt (baud rate and retry apply on a serial line).
  // Fills model, firmware and model name as far as the reply allows; returns
  // S_OK, E_IVI_ID_QUERY_FAILED or another failure HRESULT. Never throws.
  HRESULT Identify(LONG baudRate, std::string_view query, MODEL_INFO& model, ULONG& firmware,
                   std::u16string& modelName, std::u16string_view dialect, bool retry) noexcept;

  // Session settings used by Initialize and identification.
  void SetTimeout(LONG milliseconds);
  std::u16string GetResourceName();
  void SetTerminationCharacter(BYTE character);
  // Queries the interface type again from the session.
  SHORT QueryHardwareInterfaceType();

  bool IsOpen() const { return m_open; }
  // False after a failed exchange until the next one has got the session
  // back in step.
  bool InStep() const { return m_steps.InStep(); }
  // Identification replies still owed by queries whose reply was not read.
  std::size_t OwedIdentityReplies() const { return m_steps.OwedReplies(); }
  // The interface type of the last open (-1 before the first): 1 GPIB, 4 serial, 7 USB.
  SHORT HardwareInterfaceType() const { return m_interfaceType; }
  // The session's message interface (null before the first open).
  IMessage* Session() const { return m_session.Get(); }
  // The session's serial or GPIB interface; null when it has none.
  vek::com::ComPtr<ISerial> SerialInterface() const;
  vek::com::ComPtr<IGpib> GpibInterface() const;

 private:
  IMessage* RequireSession() const;
  // The resource's exchange turn, before anything goes out or is read.
  void TakeTurn(IMessage* session);
  // Whether the turn stays with the session past the call, for the reply of
  // a client's own query, at most the session's time-out.
  void KeepTurn(IMessage* session, bool keep);
  void Send(IMessage* session, std::string_view command);
  std::string Receive(IMessage* session, LONG count);
  double QueryNumber(std::string_view command);
  // Before a message goes out: gets back in step when it must.
  void BeforeWrite(bool query);
  // Input already taken from the line and not yet read.
  bool InputHeld() const;

  bool m_open = false;
  CDriverSession* m_driverSession = nullptr;
  vek::com::ComPtr<IMessage> m_session;
  // The same session's write of bytes as they are, where its library has one.
  vek::com::ComPtr<IMessageBytes> m_bytes;
  SHORT m_interfaceType = -1;
  vek::visa::StepKeeper m_steps;
  // The room of the commands' wide text, kept from one command to the next.
  vek::com::BstrBuffer m_wire;
};

// The SCPI special values of a reply: 9.9e37 gives +inf, -9.9e37 -inf,
// 9.91e37 NaN; any other value comes back as it is.
double MapScpiSpecialValue(double value);

// Throws CViException for a failed VISA COM call: its HRESULT, or
// E_VISA_INV_OBJECT when the failure carries none, with what the VISA
// library said about it beyond the code as the cause.
void ThrowIfVisaFailed(HRESULT hr);
