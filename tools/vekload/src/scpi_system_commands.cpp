// Common commands, system and status subsystems, trigger and the frame's
// instrument (channel) subsystem.
#include <algorithm>

#include "number_text.h"
#include "scpi_call.h"

namespace vek::vekload::detail {
namespace {

// With the input off the answer is 0 and no measurement is made. With it on, the bits come from a
// Measure call made for this query, so they follow the present settings.
unsigned SummaryOf(const Instrument& inst, const ChannelState& ch) {
  return ch.settings.input ? inst.Measure(ch).regulation : 0u;
}

// Uses the last suffix, so it suits only handlers whose pattern has a '#' node. ISUM without a
// number arrives as 1 and means channel 1. A number with no channel behind it is reported as a
// header error, since it stood in the header and not in the parameters.
ChannelState& ChannelBySuffix(ScpiCall& c) {
  ChannelState* ch = c.inst.Find(c.suffixes.back());
  if (!ch) throw InstrumentError{kHeaderSuffixOutOfRange};
  return *ch;
}

// Channels 1 and 3 give "CH1,CH3", the same form SetCoupling accepts.
std::string CoupleReply(const std::vector<int>& coupled) {
  if (coupled.empty()) return "NONE";
  std::string out;
  for (int n : coupled) out += (out.empty() ? "CH" : ",CH") + FormatInt(n);
  return out;
}

// The new list is built in full before it is stored, so a bad argument throws with the old
// coupling intact. NONE and ALL count only as the sole argument; in a longer list they fail the CH
// test below.
void SetCoupling(ScpiCall& c) {
  c.ExpectArgs(1, 16);
  std::vector<int> coupled;
  if (c.args.size() == 1 && c.IsWord(0, "NONE")) {
    c.inst.coupled().clear();
    return;
  }
  if (c.args.size() == 1 && c.IsWord(0, "ALL")) {
    for (const auto& ch : c.inst.channels()) coupled.push_back(ch.number);
  } else {
    for (const auto& arg : c.args) {
      // Three characters are the least that hold "CH" and a digit, and the size test comes first
      // so that both substr calls stay in range.
      if (arg.size() < 3 || !EqualsNoCase(arg.substr(0, 2), "CH")) throw InstrumentError{kIllegalParameterValue};
      const auto n = ParseInt(arg.substr(2));
      if (!n || !c.inst.Find(static_cast<int>(*n))) throw InstrumentError{kDataOutOfRange};
      coupled.push_back(static_cast<int>(*n));
    }
  }
  // unique drops only neighbouring duplicates, so the sort must come first: CH3,CH1,CH3 becomes
  // 1,3,3 and then 1,3.
  std::sort(coupled.begin(), coupled.end());
  coupled.erase(std::unique(coupled.begin(), coupled.end()), coupled.end());
  c.inst.coupled() = coupled;
}

}  // namespace

// Every handler checks its argument count before it touches the instrument. Queries leave their
// answer in c.reply.
void AddSystemCommands(std::vector<ScpiCommand>& t) {
  Add(t, "*IDN?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = c.inst.ScpiIdentity();
  });
  Add(t, "*RST", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.inst.Reset();
  });
  Add(t, "*CLS", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.inst.errors().Clear();
  });
  Add(t, "*TRG", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    // Without a preceding INITiate the trigger is ignored, and this handler raises no error for
    // it.
    if (c.inst.armed()) c.inst.Trigger();
  });
  Add(t, "*OPC?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = "1";
  });

  Add(t, "SYSTem:ERRor:[NEXT]?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    const auto [code, text] = c.inst.errors().Pop();
    // The quotes keep a comma inside the text apart from the one after the code.
    c.reply = FormatInt(code) + "," + Quote(text);
  });
  // The SCPI version the firmware follows; its reply ends in '0', which the
  // frame's serial resynchronisation reads up to.
  Add(t, "SYSTem:VERSion?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = "1999.0";
  });
  Add(t, "SYSTem:FORM?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = c.inst.FormReply();
  });
  Add(t, "SYSTem:REN", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.inst.remote = c.Bool(0);
  });
  Add(t, "SYSTem:REN?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Flag(c.inst.remote);
  });

  Add(t, "STATus:PRESet", kAllScpi, [](ScpiCall& c) { c.ExpectArgs(0, 0); });
  Add(t, "STATus:CSUM:CONDition?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(SummaryOf(c.inst, c.ch));
  });
  Add(t, "STATus:QUEStionable:CONDition?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(c.inst.Questionable(c.ch));
  });
  // The ISUM number picks the channel for this query alone; the selection stays as it is, whereas
  // the shorter forms above read c.ch.
  Add(t, "STATus:CSUM:INSTrument:ISUM#:CONDition?", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(SummaryOf(c.inst, ChannelBySuffix(c)));
  });
  Add(t, "STATus:QUEStionable:INSTrument:ISUM#:CONDition?", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(c.inst.Questionable(ChannelBySuffix(c)));
  });

  Add(t, "ABORt", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.inst.set_armed(false);
  });
  Add(t, "INITiate:[IMMediate]", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.inst.set_armed(true);
  });

  Add(t, "INSTrument:CATalog?", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    // The comma goes in only once the reply holds text, so this relies on c.reply being empty at
    // the start.
    for (const auto& ch : c.inst.channels()) c.reply += (c.reply.empty() ? "" : ",") + FormatInt(ch.number);
  });
  Add(t, "INSTrument:NSELect", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    // Two checks apply: the number must lie in 0 to 255, and Select must then accept it as a
    // channel.
    if (!c.inst.Select(static_cast<int>(c.Int(0, 0, 255)))) throw InstrumentError{kDataOutOfRange};
  });
  Add(t, "INSTrument:NSELect?", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(c.ch.number);
  });
  Add(t, "INSTrument:COUPle", kFrame, SetCoupling);
  Add(t, "INSTrument:COUPle?", kFrame, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = CoupleReply(c.inst.coupled());
  });
}

}  // namespace vek::vekload::detail
