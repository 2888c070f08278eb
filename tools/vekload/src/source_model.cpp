/*
 * Works out what a channel reads on a source with internal resistance. Solve turns the regulation
 * mode into a wanted current, and Finish limits that current and derives volts and watts from it,
 * so the three readings agree.
 */
#include "source_model.h"

#include <algorithm>
#include <cmath>

namespace vek::vekload::detail {
namespace {

// The current the source gives at a terminal voltage.
double CurrentAt(const Source& s, double volts) {
  return s.ohms > 0 ? (s.volts - volts) / s.ohms : 0.0;
}

Reading Finish(const Source& s, double amps, double cap, unsigned regulation) {
  amps = std::max(0.0, amps);
  if (std::isfinite(cap) && amps > cap) amps = cap;
  // No load can draw more than the short-circuit current, 12 / 0.05 = 240 A by default, so the
  // terminal voltage stays at zero or above.
  if (s.ohms > 0) amps = std::min(amps, s.volts / s.ohms);
  Reading r;
  r.amps = amps;
  r.volts = s.volts - amps * s.ohms;
  r.watts = r.volts * r.amps;
  r.regulation = regulation;
  return r;
}

}  // namespace

Reading Solve(const ChannelSettings& set, const Source& s, double cap) {
  if (!set.input || s.volts <= 0) {
    Reading r;
    r.volts = s.volts;
    return r;
  }
  if (set.short_circuit) return Finish(s, s.ohms > 0 ? s.volts / s.ohms : cap, cap, 0);

  const std::string& f = set.function;
  const bool with_cv = f == "CCCV" || f == "CRCV";
  double amps = 0;
  unsigned reg = 0;
  if (f == "CV") {
    if (set.voltage >= s.volts) return Finish(s, 0, cap, kRegCV);
    return Finish(s, s.ohms > 0 ? CurrentAt(s, set.voltage) : cap, cap, kRegCV);
  }
  if (f == "CP") {
    const double p = std::max(0.0, set.power);
    if (s.ohms <= 0) {
      amps = p / s.volts;
    } else {
      const double disc = s.volts * s.volts - 4 * s.ohms * p;
      amps = disc >= 0 ? (s.volts - std::sqrt(disc)) / (2 * s.ohms) : s.volts / (2 * s.ohms);
    }
    return Finish(s, amps, cap, kRegCP);
  }
  if (f == "CR" || f == "CRCV") {
    const double g = std::max(0.0, set.conductance);
    amps = s.volts * g / (1 + g * s.ohms);
    reg = kRegCR;
  } else {  // CC, CCCV
    amps = std::max(0.0, set.current);
    reg = kRegCC;
  }
  Reading r = Finish(s, amps, cap, reg);
  // The voltage limit takes over when the current pulls the terminals below it: 40 A gives 10 V,
  // so a limit of 11 V cuts it to 20 A.
  if (with_cv && r.volts < set.voltage && set.voltage < s.volts)
    r = Finish(s, CurrentAt(s, set.voltage), cap, kRegCV);
  return r;
}

}  // namespace vek::vekload::detail
