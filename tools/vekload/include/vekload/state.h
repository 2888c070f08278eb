#pragma once
// Snapshots of the virtual load's state, handed to tests for inspection.
// Values are copies; changing them changes nothing in the load.
#include <array>
#include <string>
#include <vector>

namespace vek::vekload {

// Range index used by the preset blocks.
enum RangeIndex { kLow = 0, kMedium = 1, kHigh = 2 };

// One A/B/C preset: a value per range for each quantity.
struct Preset {
  std::array<double, 3> current{};      // [LOW, MED, HIGH]
  std::array<double, 3> power{};
  std::array<double, 3> conductance{};
  std::array<double, 3> voltage{};
};

// The panel settings of one channel (also what a setup memory holds).
struct ChannelSettings {
  std::string function = "CC";          // CC CR CV CP CCCV CRCV
  std::string current_range = "HIGH";   // LOW MED HIGH
  std::string voltage_range = "HIGH";   // LOW HIGH
  double current = 0;
  double current_protection = 0;
  std::string current_protection_action = "TRIP";  // LIM TRIP
  double power = 0;
  double power_protection = 0;
  std::string power_protection_action = "TRIP";
  double voltage = 0;
  double voltage_protection = 0;        // under-voltage level
  bool voltage_protection_enabled = false;
  double conductance = 0;               // siemens (the older set writes ohms)
  double triggered_current = 0;
  double triggered_conductance = 0;
  bool triggered_input = false;
  double slew_rate = 0;
  double soft_start = 0;                // seconds
  bool count_time = false;
  int response = 0;                     // single response code
  std::string response_cv = "NORM";     // NORM FAST (response pair models)
  std::string response_cr = "NORM";
  double input_time = 0;                // cut-off timer, seconds
  double pulse_frequency = 0;
  double pulse_duty = 0;
  double pulse_current = 0;             // second pulse level
  double pulse_conductance = 0;
  bool pulse = false;                   // pulse (switching) on
  bool input = false;                   // load input on
  bool short_circuit = false;
  int rise_fall_index = 0;              // older set: rise/fall time index
  int resistance_range = 0;             // older set: resistance range
  std::array<Preset, 3> presets{};      // A, B, C
};

struct StoreMemory {
  ChannelSettings settings;
  std::string memo;
};

// One step of a sequence program. Normal programs use every field, fast
// programs the value, the trigger output and (frame only) the time.
struct Step {
  double value = 0;
  double time = 0;
  bool input = true;
  bool ramp = false;
  bool trigger = false;
  bool pause = false;
  bool short_circuit = false;
};

struct ProgramState {
  std::string mode;                     // NCC NCR NCV NCP / FCC FCR (older set: empty)
  std::string current_range = "HIGH";
  std::string voltage_range = "HIGH";
  int loop = 1;
  bool last_input = false;
  double last_value = 0;
  int chain = 0;
  double time_slice = 0;                // fast program step time
  int end_address = 0;                  // fast program end address
  std::string memo;
  std::vector<Step> steps;              // normal: in order; fast: by address (1-based)
  int last_program = 0;                 // older set: program holding the last value
};

struct RunState {
  std::string state = "STOP";           // RUN STOP PAUS
  int program = 0;
  bool triggered = false;               // started by TRUN and waiting for a trigger
};

}  // namespace vek::vekload
