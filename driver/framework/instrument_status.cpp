#include "framework/instrument_status.h"

#include "framework/error_texts.h"
#include "text/number_text.h"
#include "text/reply_scanner.h"
#include "framework/text.h"

namespace {

// An instrument error text is kept to this many characters.
constexpr std::size_t kMaxErrorText = 255;

// A "SYST:ERR?" entry: <number>,"<text>" and nothing else. Anything else is
// not an entry at all (another query's reply, a stray line): false. An entry
// cut at the read's length keeps the text that fits.
bool ParseScpiError(std::string_view reply, LONG& code, std::string& text) {
  const bool cut = reply.size() >= static_cast<std::size_t>(CInstrumentIo::kReplyLength) && reply.back() != '\n';
  vek::text::CReplyScanner s(quvek::text::WithoutLineEnd(reply));
  if (!s.Long(code) || !s.Literal(',') || !s.Literal('"')) return false;
  if (!s.Literal('"')) {
    if (!s.Until("\"", text)) return false;
    if (!s.Literal('"')) return cut && s.AtEnd();
  }
  if (!vek::text::IsBlankReply(s.Rest())) return false;
  if (text.size() > kMaxErrorText) text.resize(kMaxErrorText);
  return true;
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
    if (!ParseScpiError(reply, code, text)) io.Unexpected();
    if (code == 0) return;
    session.InstrumentErrors().Add(code, quvek::text::Widen(text));
    throw CViException(E_IVI_INSTRUMENT_STATUS);
  }
  if (IsLegacyModel(modelType)) {
    io.Write("ERR?");
    const std::string reply = io.ReadWhole(CInstrumentIo::kReplyLength);
    // One whole number: the entry of the older set.
    std::int32_t code = 0;
    if (!vek::text::ParseWholeLong(quvek::text::WithoutLineEnd(reply), 10, code)) io.Unexpected();
    if (code == 0) return;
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
