#pragma once
// CVek: the setup-memory tool's own SCPI link to a load over a VISA session.
// Every operation runs its commands under the session's exclusive lock (given
// back on every path, errors included), then polls "SYST:ERR?" and throws a
// CScpiException with the errors that this operation caused. VISA failures,
// values that cannot be sent and replies that cannot be read throw CComError.
// A reply is taken only when the link is in step and the reply has the shape
// its query gives: every failed exchange puts the link out of step, and the
// next one first gets back in step within the time-out, or fails.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cobbet/ScpiErrors.h"
#include "cobbet/StoreMem.h"
#include "com/comptr.h"
#include "visa/visacom.h"

namespace vek::app {
struct STEPDATA;
}

namespace vek::cobbet {

namespace detail {
class CVekStep;
}

// A sequence program's header as SendProgramHeader sends it.
struct PROGRAMHEADER {
  std::u16string Mode;            // NCC NCR NCV NCP / FCC FCR
  int VoltageRange = 2;           // 0 LOW, 2 HIGH
  int CurrentRange = 2;           // 0 LOW, 1 MED, 2 HIGH
  int LastInput = 0;              // flag
  float LastValue = 0.0f;
  std::uint16_t Loop = 1;
  std::uint16_t ChainTo = 0;      // normal programs
  std::uint16_t EndAddress = 0;   // fast program
  float TimeSlice = 0.0f;         // fast program
  std::u16string Memo;
};

struct PROGRAMSTATE {
  std::u16string State;
  std::int32_t Value1 = 0;
  std::int32_t Value2 = 0;
  std::int16_t Value3 = 0;
  std::int16_t Value4 = 0;
};

struct INSTRUMENTLIMITS {
  double CurrMin = 0, CurrMax = 0, PowMin = 0, PowMax = 0;
  double CondMin = 0, CondMax = 0, VoltMin = 0, VoltMax = 0;
};

class CVek {
 public:
  static constexpr LONG kOpenTimeout = 2000;   // ms
  static constexpr LONG kLockTimeout = 2000;   // ms
  static constexpr LONG kIoTimeout = 3000;     // ms
  static constexpr LONG kReplyLength = 256;    // characters per read
  static constexpr std::size_t kMaxCommand = 255;
  static constexpr int kMemoLength = 15;
  static constexpr int kProgramMemoLength = 11;

  CVek();
  virtual ~CVek();
  CVek(const CVek&) = delete;
  CVek& operator=(const CVek&) = delete;

  // Opens the resource (no lock, 2000 ms), sets the I/O time-out and, where
  // the session has them, the serial line (19200 8N2, XON/XOFF) and GPIB
  // readdressing; reads "*IDN?" into the version word and, for an instrument
  // that identified itself, empties its error queue so that no earlier error
  // is blamed on this link. A reply that is no identity at all (a line sent
  // unasked) is asked again, back in step, until the time-out (then
  // CComError E_VISA_TMO). A second Open replaces the session.
  void Open(IResourceManager* manager, std::u16string_view resource);

  // "*IDN?" split at runs of commas and blanks; a reply that is no identity
  // is asked again, back in step, until the time-out.
  void QueryIdentity(std::u16string& manufacturer, std::u16string& model, std::u16string& serial,
                     std::u16string& version);

  // The store-memory group.
  void SelectStoreMemory(long number);
  // Checks and builds all ten commands first: nothing is sent for a record
  // with a value that is not finite, a word outside its set, or a command
  // that would pass the instrument's 255 characters.
  void WriteStoreMemory(const STOREMEM& memory);
  // The record changes only when all ten replies were read in full; then it
  // keeps them even when the error poll after them throws CScpiException (so
  // a CScpiException from here always comes with the record filled).
  void ReadStoreMemory(STOREMEM& memory);

  // Raw access: no lock, no poll. A write first gets the link back in step
  // when it is out of step; a read that fails, or fills maxCharacters
  // without the reply's end, puts it out of step.
  void Write(std::u16string_view command);
  std::u16string Read(LONG maxCharacters);

  // Polls "SYST:ERR?" until code 0 or kMaxEntries entries; returns the count.
  int ReadErrors();
  // Empties the list; returns how many entries it held.
  int ClearErrors();

  // The memo in SCPI quotes: at most maxCharacters of it, inner quotes
  // doubled, and each control character a blank so that nothing in the
  // memo can end or add a command.
  static std::u16string QuoteString(std::u16string_view text, int maxCharacters);
  // A quoted reply back to its text; a doubled quote becomes one.
  static std::u16string UnquoteString(std::u16string_view reply);

  // Further commands.
  void SetInput(int on);
  void SetShort(int on);
  void SetFunctionMode(std::u16string_view mode);
  void MeasureCurrVoltPow(float& current, float& voltage, float& power);  // no poll
  // The limits change only when all ten replies were read; as for
  // ReadStoreMemory, they are kept when the poll after them throws.
  void QueryLimits(INSTRUMENTLIMITS& limits);
  void SelectProgram(long program);
  void SendProgramHeader(bool fastProgram, const PROGRAMHEADER& header);
  void DeleteAllNsp();
  void InsertNspStep(long step, const app::STEPDATA& data);
  void EditFspStep(long step, const app::STEPDATA& data);
  void EditFspWave(long firstStep, const app::STEPDATA (&steps)[8]);
  void RunProgram();
  void TrigRunProgram();
  void PauseProgram();
  void ContinueProgram();
  void StopProgram();
  void QueryProgramState(PROGRAMSTATE& state);  // no poll

  // The open session (null before Open).
  IMessage* Session() const { return m_Session.Get(); }
  // Firmware major version in the high byte, minor in the low; 0 when the
  // identity did not parse.
  std::uint16_t Version() const { return m_Version; }
  const CScpiErrorContainer& Errors() const { return m_Errors; }

 protected:
  class CExchange;
  // Runs body(exchange) under the lock with an empty error list, then the
  // poll when withPoll.
  template <class Body>
  void Locked(Body&& body, bool withPoll = true);
  // As Locked, with commit() run once the replies are all read and before
  // the poll: what a query read in full is kept even when the poll throws.
  template <class Body, class Commit>
  void LockedThen(Body&& body, Commit&& commit, bool withPoll = true);

 private:
  IMessage* RequireSession() const;
  void DrainErrorQueue();
  void ThrowIfErrors();

  com::ComPtr<IMessage> m_Session;
  CScpiErrorContainer m_Errors;
  std::uint16_t m_Version = 0;
  std::unique_ptr<detail::CVekStep> m_Step;
};

}  // namespace vek::cobbet
