#pragma once
// The emulated instrument: identity, channels with their settings, programs
// and setup memories, the error queue and the operations both command sets
// share. Not thread-safe; VirtualLoad serialises every access.
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "error_queue.h"
#include "models.h"
#include "source_model.h"
#include "vekload/state.h"
#include "vekload/virtual_load.h"

namespace vek::vekload::detail {

using Clock = std::chrono::steady_clock;

// Full-scale values of a channel, its units included; NaN where unknown.
struct ChannelLimits : UnitRatings {
  int units;
};

// Bits of the SCPI condition registers.
enum ConditionBit : unsigned {
  kQuesOverVoltage = 0x001,
  kQuesOverCurrent = 0x002,
  kQuesOverPower = 0x008,
  kQuesOverTemperature = 0x010,
  kQuesUnderVoltage = 0x200,
  kQuesReverse = 0x800,
};

// Triggered values set since the last trigger; a trigger applies only these.
enum TriggerPending : unsigned { kPendingCurrent = 1, kPendingConductance = 2, kPendingInput = 4 };

inline unsigned TriggerBit(double ChannelSettings::*field) {
  if (field == &ChannelSettings::triggered_current) return kPendingCurrent;
  if (field == &ChannelSettings::triggered_conductance) return kPendingConductance;
  return 0;
}

inline unsigned TriggerBit(bool ChannelSettings::*field) {
  return field == &ChannelSettings::triggered_input ? unsigned{kPendingInput} : 0u;
}

constexpr int kMaxProgram = 16;
constexpr int kNormalSteps = 256;  // shared by the normal programs
constexpr int kFastSteps = 1024;
constexpr int kMemories = 100;

struct ChannelState {
  int number = 0;
  ChannelLimits limits{};
  ChannelSettings settings;
  std::array<ProgramState, kMaxProgram + 1> programs{};  // by program number
  int program_selected = 1;
  std::array<StoreMemory, kMemories> memories{};
  int memory_selected = 0;
  RunState run;
  Clock::time_point run_since{};
  Clock::time_point input_since{};
  Source source;
  unsigned ques_forced = 0;
  unsigned trigger_pending = 0;
  int sequence_mode = 2;   // older set
  int edit_program = 1;    // older set
};

class Instrument {
 public:
  explicit Instrument(const LoadConfig& cfg);

  const ModelTraits& traits() const { return *traits_; }
  bool Has(unsigned model_bits) const { return (traits_->bit & model_bits) != 0; }
  ErrorQueue& errors() { return errors_; }
  const ErrorQueue& errors() const { return errors_; }

  // Identity.
  std::string ModelName() const;
  std::string ScpiIdentity() const;    // "*IDN?"
  std::string LegacyIdentity() const;  // "IDN?"
  std::string FormReply() const;       // "SYST:FORM?"
  void SetMaker(std::string maker) { maker_ = std::move(maker); }
  void SetSerial(std::string serial) { serial_ = std::move(serial); }
  void SetFirmware(std::string firmware) { firmware_ = std::move(firmware); }
  void SetModelName(std::string name) { model_name_ = std::move(name); }
  // Major * 65536 + minor of the firmware text.
  long FirmwareNumber() const;

  // Channels.
  std::vector<ChannelState>& channels() { return channels_; }
  const std::vector<ChannelState>& channels() const { return channels_; }
  ChannelState& Selected() { return channels_[selected_]; }
  ChannelState* Find(int number);
  const ChannelState* Find(int number) const;
  bool Select(int number);  // false: no such channel
  std::vector<int>& coupled() { return coupled_; }
  const std::vector<int>& coupled() const { return coupled_; }

  // Operations shared by both command sets.
  void Reset();                          // every channel to its power-on settings
  void SetInput(ChannelState& ch, bool on);
  void SaveMemory(ChannelState& ch, int index);
  void RecallMemory(ChannelState& ch, int index);
  void StorePreset(ChannelState& ch, int abc);   // 0..2 for A..C
  void RecallPreset(ChannelState& ch, int abc);
  void ClearPrograms(ChannelState& ch);
  ProgramState DefaultProgram(int number) const;
  int NormalStepsInUse(const ChannelState& ch) const;
  void Trigger();
  bool armed() const { return armed_; }
  void set_armed(bool armed) { armed_ = armed; }
  bool remote = false;
  int header_mode = 0;  // older set: HEAD

  // Measurements and conditions.
  Reading Measure(const ChannelState& ch) const;
  unsigned Questionable(const ChannelState& ch) const;
  double ElapsedSeconds(const ChannelState& ch) const;

 private:
  ChannelSettings PowerOnSettings(const ChannelState& ch) const;
  void BuildChannels();

  const ModelTraits* traits_;
  int model_number_;
  std::string model_name_;
  std::string maker_;
  std::string serial_;
  std::string firmware_;
  std::string form_reply_;
  std::vector<SlotConfig> slots_;
  Ratings ratings_;
  int units_;
  std::vector<ChannelState> channels_;
  std::size_t selected_ = 0;
  std::vector<int> coupled_;
  bool armed_ = false;
  ErrorQueue errors_;
};

}  // namespace vek::vekload::detail
