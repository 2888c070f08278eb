// Channel settings (as tables of settings), protection and measurement.
#include <array>
#include <cmath>
#include <string_view>

#include "number_text.h"
#include "scpi_call.h"

namespace vek::vekload::detail {
namespace {

// What limits a real setting, and which range scales its MIN/MAX.
enum class Quantity { kCurrent, kCurrentProtection, kPower, kPowerProtection, kVoltage, kUnderVoltage,
                      kConductance, kSlew, kSoftStart, kDuty, kFrequency };

struct Bounds {
  double min;
  double max;  // NaN: unknown, nothing refused
};

// Plain settings may exceed the rating by 5 % and the current and power protections by 10 %, so a
// protection level can sit above the highest setting. With a current limit of 100, the current
// goes up to 105 and its protection up to 110. A NaN limit stays NaN through the multiplication
// and so reaches InBounds as unknown. Duty and frequency have fixed bounds on every model.
Bounds FullScale(Quantity q, const ChannelLimits& l) {
  switch (q) {
    case Quantity::kCurrent: return {0, l.current * 1.05};
    case Quantity::kCurrentProtection: return {0, l.current * 1.1};
    case Quantity::kPower: return {0, l.power * 1.05};
    case Quantity::kPowerProtection: return {0, l.power * 1.1};
    case Quantity::kVoltage: return {0, l.voltage * 1.05};
    case Quantity::kUnderVoltage: return {0, l.voltage};
    case Quantity::kConductance: return {0, l.conductance * 1.05};
    case Quantity::kSlew: return {0, l.slew_max};
    case Quantity::kSoftStart: return {0, l.soft_start_max};
    case Quantity::kDuty: return {2, 98};
    case Quantity::kFrequency: return {1, 20000};
  }
  // Reached only for a value outside the enumerators; the NaN maximum then leaves the upper side
  // open.
  return {0, std::nan("")};
}

// The present range's share of the full scale, as MIN/MAX report it.
double RangeFactor(Quantity q, const ChannelSettings& s) {
  switch (q) {
    case Quantity::kVoltage:
    case Quantity::kUnderVoltage:
      return s.voltage_range == "LOW" ? 0.1 : 1.0;
    case Quantity::kDuty:
    case Quantity::kFrequency:
    case Quantity::kSoftStart:
      return 1.0;
    // Power, its protection, conductance and slew rate follow the current range too, not just the
    // currents. With a current limit of 100, MAX for the current is 105 in HIGH, 10.5 in MED and
    // 1.05 in LOW.
    default:
      return s.current_range == "LOW" ? 0.01 : s.current_range == "MED" ? 0.1 : 1.0;
  }
}

// Values are refused only beyond a small slack, so that the few decimals a
// client writes never fail a limit that it computed itself.
bool InBounds(double v, const Bounds& b) {
  // A maximum of 105 gives a slack of about 0.105, so 105.1 passes and 105.2 does not. The added
  // 1e-9 keeps a little slack when the maximum is zero or unknown.
  const double slack = 1e-3 * std::fabs(std::isfinite(b.max) ? b.max : 0) + 1e-9;
  if (v < b.min - slack) return false;
  // The finite test has to come first, since a comparison with NaN is false and would refuse every
  // value.
  return !std::isfinite(b.max) || v <= b.max + slack;
}

// An unknown maximum becomes 0 here, so that MAX neither stores nor replies NaN.
double BoundValue(double v) { return std::isfinite(v) ? v : 0; }

// One row yields both a setter and a query. The header is written without '?', because AddReal
// appends it for the query, and the member pointer lets the same two handlers serve every field.
struct RealSetting {
  std::string_view header;
  double ChannelSettings::*field;
  Quantity quantity;
  unsigned models;
};

struct WordSetting {
  std::string_view header;
  std::string ChannelSettings::*field;
  std::array<std::string_view, 6> words;
  unsigned models;
};

struct BoolSetting {
  std::string_view header;
  bool ChannelSettings::*field;
  unsigned models;
};

const RealSetting kRealSettings[] = {
    {"CURRent", &ChannelSettings::current, Quantity::kCurrent, kAllScpi},
    {"CURRent:TRIGgered", &ChannelSettings::triggered_current, Quantity::kCurrent, kAllScpi},
    {"CURRent:PROTection", &ChannelSettings::current_protection, Quantity::kCurrentProtection, kAllScpi},
    {"CURRent:SLEW", &ChannelSettings::slew_rate, Quantity::kSlew, kAllScpi},
    {"POWer", &ChannelSettings::power, Quantity::kPower, kAllScpi},
    {"POWer:PROTection", &ChannelSettings::power_protection, Quantity::kPowerProtection, kAllScpi},
    {"VOLTage", &ChannelSettings::voltage, Quantity::kVoltage, kAllScpi},
    {"VOLTage:PROTection:UNDer", &ChannelSettings::voltage_protection, Quantity::kUnderVoltage, kAllScpi},
    {"CONDuctance", &ChannelSettings::conductance, Quantity::kConductance, kAllScpi},
    {"CONDuctance:TRIGgered", &ChannelSettings::triggered_conductance, Quantity::kConductance, kAllScpi},
    {"FUNCtion:SST", &ChannelSettings::soft_start, Quantity::kSoftStart, kAllScpi},
    {"PULSe:DCYCle", &ChannelSettings::pulse_duty, Quantity::kDuty, kAllScpi},
    {"PULSe:FREQuency", &ChannelSettings::pulse_frequency, Quantity::kFrequency, kAllScpi},
    {"PULSe:LEVel:CURRent", &ChannelSettings::pulse_current, Quantity::kCurrent, kAllScpi},
    {"PULSe:LEVel:CONDuctance", &ChannelSettings::pulse_conductance, Quantity::kConductance, kAllScpi},
};

// FUNCtion and FUNCtion:MODE point at the same field, so either header sets and reads the other's
// value; keep their word lists equal. The array holds six words, which the function list fills
// completely.
const WordSetting kWordSettings[] = {
    {"CURRent:RANGe", &ChannelSettings::current_range, {"LOW", "MED|MEDIUM", "HIGH"}, kAllScpi},
    {"VOLTage:RANGe", &ChannelSettings::voltage_range, {"LOW", "HIGH"}, kAllScpi},
    {"CURRent:PROTection:ACTion", &ChannelSettings::current_protection_action, {"LIM|LIMIT", "TRIP"}, kAllScpi},
    {"POWer:PROTection:ACTion", &ChannelSettings::power_protection_action, {"LIM|LIMIT", "TRIP"}, kAllScpi},
    {"FUNCtion", &ChannelSettings::function, {"CC", "CR", "CV", "CP", "CCCV", "CRCV"}, kAllScpi},
    {"FUNCtion:MODE", &ChannelSettings::function, {"CC", "CR", "CV", "CP", "CCCV", "CRCV"}, kAllScpi},
    {"FUNCtion:RESPonse:CV", &ChannelSettings::response_cv, {"NORM|NORMAL", "FAST"}, kResponsePair},
    {"FUNCtion:RESPonse:CR", &ChannelSettings::response_cr, {"NORM|NORMAL", "FAST"}, kResponsePair},
};

const BoolSetting kBoolSettings[] = {
    {"INPut:SHORt", &ChannelSettings::short_circuit, kAllScpi},
    {"INPut:TRIGgered", &ChannelSettings::triggered_input, kAllScpi},
    {"VOLTage:PROTection:STATe", &ChannelSettings::voltage_protection_enabled, kAllScpi},
    {"FUNCtion:CTIMe", &ChannelSettings::count_time, kAllScpi},
    {"PULSe:[STATe]", &ChannelSettings::pulse, kAllScpi},
};

// Both handlers capture the row by value, so they do not depend on the lifetime of the reference
// passed in. Limits and ranges are looked up on each call, because they belong to the selected
// channel and can change between commands.
void AddReal(std::vector<ScpiCommand>& t, const RealSetting& s) {
  Add(t, s.header, s.models, [s](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    const Bounds full = FullScale(s.quantity, c.ch.limits);
    const double factor = RangeFactor(s.quantity, c.ch.settings);
    double value;
    if (c.IsWord(0, "MIN")) {
      // No range factor is needed: a minimum is either 0 or belongs to duty or frequency, whose
      // factor is 1. The query's MIN therefore gives the same number.
      value = full.min;
    } else if (c.IsWord(0, "MAX")) {
      value = BoundValue(full.max) * factor;
    } else {
      value = c.Real(0);
      // A typed number is held against the full scale, not the present range. With a limit of 100
      // and the LOW range, 50 is accepted although MAX would store 1.05.
      if (!InBounds(value, full)) throw InstrumentError{kDataOutOfRange};
    }
    c.ch.settings.*s.field = value;
    // The bit is ORed in, so bits left by earlier commands stay set. This runs only after the
    // value has passed its checks.
    c.ch.trigger_pending |= TriggerBit(s.field);
  });
  Add(t, std::string(s.header) + "?", s.models, [s](ScpiCall& c) {
    c.ExpectArgs(0, 1);
    const Bounds full = FullScale(s.quantity, c.ch.limits);
    const double factor = RangeFactor(s.quantity, c.ch.settings);
    // The stored value is replied as it stands, while MIN and MAX are worked out from the range
    // selected now. A number as the parameter of a query is refused.
    if (c.args.empty()) c.reply = Num(c.ch.settings.*s.field);
    else if (c.IsWord(0, "MIN")) c.reply = Num(full.min * factor);
    else if (c.IsWord(0, "MAX")) c.reply = Num(BoundValue(full.max) * factor);
    else throw InstrumentError{kIllegalParameterValue};
  });
}

void AddWord(std::vector<ScpiCommand>& t, const WordSetting& s) {
  Add(t, s.header, s.models, [s](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    const std::string word = c.Word(0, s.words);
    // CP is in the word list for all models, so a model without constant power has to refuse it
    // here, before the field is written. Only the two function rows can yield this word.
    if (word == "CP" && !c.inst.traits().constant_power) throw InstrumentError{kIllegalParameterValue};
    c.ch.settings.*s.field = word;
  });
  Add(t, std::string(s.header) + "?", s.models, [s](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = c.ch.settings.*s.field;
  });
}

// Bool throws before the assignment, so a bad parameter leaves both the field and the pending
// trigger bits as they were.
void AddBool(std::vector<ScpiCommand>& t, const BoolSetting& s) {
  Add(t, s.header, s.models, [s](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.*s.field = c.Bool(0);
    c.ch.trigger_pending |= TriggerBit(s.field);
  });
  Add(t, std::string(s.header) + "?", s.models, [s](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Flag(c.ch.settings.*s.field);
  });
}

// The frame's older firmware measures one unit; the client scales.
double PerUnit(const ScpiCall& c, double value) {
  // The version limit is inclusive. With 4 units and a measured total of 80 A the reply is 20; the
  // unit test also keeps a count of 0 or 1 away from the division. Only current and power pass
  // through here, voltage is replied as measured.
  const bool unit_only = c.inst.traits().layout == Layout::kFrame && c.inst.FirmwareNumber() <= 0x10002;
  return unit_only && c.ch.limits.units > 1 ? value / c.ch.limits.units : value;
}

}  // namespace

void AddChannelCommands(std::vector<ScpiCommand>& t) {
  for (const auto& s : kRealSettings) AddReal(t, s);
  for (const auto& s : kWordSettings) AddWord(t, s);
  for (const auto& s : kBoolSettings) AddBool(t, s);

  // The input has no row in kBoolSettings because switching it goes through Instrument::SetInput
  // instead of a plain store to the field. The bracketed node is optional, so INP ON and INP:STAT
  // ON both arrive here.
  Add(t, "INPut:[STATe]", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.inst.SetInput(c.ch, c.Bool(0));
  });
  Add(t, "INPut:[STATe]?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Flag(c.ch.settings.input);
  });
  Add(t, "INPut:TIMer", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.input_time = static_cast<double>(c.Int(0, 0, 3599999));
  });
  Add(t, "INPut:TIMer?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    // The field is a double but the reply is a whole number, with halves rounded away from zero:
    // 2.5 would read as 3.
    c.reply = FormatInt(std::llround(c.ch.settings.input_time));
  });
  Add(t, "INPut:PROTection:CLEar", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    // Clears only the forced bits; the protection settings and the input state stay as they are.
    c.ch.ques_forced = 0;
  });
  // Models in the kResponseCode set take one number from 0 to 7, while the CV and CR words in
  // kWordSettings are for the kResponsePair set.
  Add(t, "FUNCtion:RESPonse", kResponseCode, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.ch.settings.response = static_cast<int>(c.Int(0, 0, 7));
  });
  Add(t, "FUNCtion:RESPonse?", kResponseCode, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(c.ch.settings.response);
  });

  Add(t, "MEASure:CURRent?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Num(PerUnit(c, c.inst.Measure(c.ch).amps));
  });
  Add(t, "MEASure:VOLTage?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Num(c.inst.Measure(c.ch).volts);
  });
  Add(t, "MEASure:POWer?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Num(PerUnit(c, c.inst.Measure(c.ch).watts));
  });
  Add(t, "MEASure:ETIMe?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = Num(c.inst.ElapsedSeconds(c.ch));
  });
}

}  // namespace vek::vekload::detail
