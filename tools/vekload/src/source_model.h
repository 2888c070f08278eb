#pragma once
// The device under test: a voltage source with internal resistance, loaded
// by the channel in its regulation mode. Gives plausible readings.
#include "vekload/state.h"

namespace vek::vekload::detail {

struct Source {
  double volts = 12.0;
  double ohms = 0.05;
};

// Condition summary bits of the regulation that holds.
enum RegulationBit : unsigned { kRegCC = 0x01, kRegCV = 0x02, kRegCR = 0x04, kRegCP = 0x08 };

struct Reading {
  double volts = 0;
  double amps = 0;
  double watts = 0;
  unsigned regulation = 0;
};

// current_cap: the channel's largest current (NaN: none).
Reading Solve(const ChannelSettings& settings, const Source& source, double current_cap);

}  // namespace vek::vekload::detail
