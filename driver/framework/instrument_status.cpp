#include "framework/instrument_status.h"

#include "framework/error_texts.h"
#include "text/reply_scanner.h"
#include "framework/text.h"

namespace {

// An instrument error text is kept to this many characters.
constexpr std::size_t kMaxErrorText = 255;

// "SYST:ERR?" replies: <number>,"<text>"; a reply that does not parse is no error.
bool ParseScpiError(std::string_view reply, LONG& code, std::string& text) {
  vek::text::CReplyScanner s(reply);
  if (!s.Long(code)) return false;
  if (s.Literal(',') && s.Literal('"')) s.Until("\"", text);
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  return code != 0;
}

}  // namespace

void CheckInstrumentStatus(CInstrumentIo& io, CDriverSession& session, LONG modelType) {
  if (session.CurrentOptions().Simulate) return;
  CSessionLock lock(session);
  if (IsScpiModel(modelType)) {
    io.Write("SYST:ERR?");
    const std::string reply = io.Read(CInstrumentIo::kReplyLength);
    LONG code = 0;
    std::string text;
    if (!ParseScpiError(reply, code, text)) return;
    session.InstrumentErrors().Add(code, quvek::text::Widen(text));
    throw CViException(E_IVI_INSTRUMENT_STATUS);
  }
  if (IsLegacyModel(modelType)) {
    io.Write("ERR?");
    const std::string reply = io.ReadWhole(CInstrumentIo::kReplyLength);
    LONG code = 0;
    if (!vek::text::ParseLeadingLong(reply, code) || code == 0) return;
    session.InstrumentErrors().Add(code, LegacyErrorText(code).substr(0, kMaxErrorText));
    throw CViException(E_IVI_INSTRUMENT_STATUS);
  }
}

void PollInstrumentStatus(CInstrumentIo& io, CDriverSession& session, LONG modelType) {
  if (session.CurrentOptions().QueryInstrStatus) CheckInstrumentStatus(io, session, modelType);
}

bool TakeInstrumentError(CInstrumentIo& io, CDriverSession& session, LONG modelType, LONG& code,
                         std::u16string& text) {
  CSessionLock lock(session);
  if (session.InstrumentErrors().Count() == 0) {
    try {
      CheckInstrumentStatus(io, session, modelType);
    } catch (const CViException& e) {
      // An instrument error is in the list now. Any other failure means the
      // instrument could not be asked: with nothing to hand out, "no error"
      // would be a guess.
      if (e.Code() != E_IVI_INSTRUMENT_STATUS && session.InstrumentErrors().Count() == 0) throw;
    }
  }
  if (session.InstrumentErrors().TakeFirst(code, text)) return true;
  code = 0;
  text.clear();
  return false;
}
