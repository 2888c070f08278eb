/*
 * Builds the emulated load from its configuration and carries out the operations that change or
 * measure its channels. The constructor resolves the model, derives each channel's limits from the
 * layout and ratings, and only then sets power-on values, which depend on those limits. Settings,
 * presets, memories and programs live inside each channel, so most operations copy between parts
 * of one ChannelState. Triggered values wait there, marked by pending bits, until Trigger applies
 * them. Measurements are solved from the current settings and source on request, not stored.
 */
#include "instrument.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "number_text.h"

namespace vek::vekload::detail {
namespace {

double Scaled(double value, int units) { return value * units; }

// Any word other than LOW or MED counts as the high range.
int RangeIndexOf(const std::string& word) {
  if (word == "LOW") return kLow;
  if (word == "MED") return kMedium;
  return kHigh;
}

std::vector<SlotConfig> DefaultSlots() {
  return {{1, 60, "MAST"}, {2, 60, "SLAV"}, {3, 110, "MAST"}};
}

}  // namespace

Instrument::Instrument(const LoadConfig& cfg)
    : traits_(FindModel(cfg.model)),
      model_number_(cfg.model_number),
      model_name_(cfg.model_name),
      maker_(cfg.maker.empty() ? "QUELMOR" : cfg.maker),
      serial_(cfg.serial.empty() ? "QV000001" : cfg.serial),
      firmware_(cfg.firmware),
      form_reply_(cfg.ratings_reply),
      slots_(cfg.slots.empty() ? DefaultSlots() : cfg.slots),
      ratings_(cfg.ratings),
      units_(cfg.boost > 1 ? cfg.boost : 1) {
  // This check has to come before the first use of traits_, which the next line dereferences.
  if (traits_ == nullptr) throw std::invalid_argument("vekload: unknown model " + cfg.model);
  if (model_number_ <= 0) model_number_ = traits_->default_number;
  BuildChannels();
  // Selected() indexes channels_ without a check, so an instrument with no channel must not come
  // into being.
  if (channels_.empty()) throw std::invalid_argument("vekload: the frame needs a MAST slot");
  for (auto& ch : channels_) {
    ch.source = {cfg.source_voltage, cfg.source_resistance};
    ch.settings = PowerOnSettings(ch);
    ClearPrograms(ch);
  }
}

void Instrument::BuildChannels() {
  const double nan = std::nan("");
  switch (traits_->layout) {
    case Layout::kSingle: {
      ChannelState ch;
      ch.number = 1;
      // Current, power, conductance and slew rate grow with the number of units; voltage and soft
      // start stay those of one unit.
      ch.limits = {{Scaled(ratings_.current, units_), Scaled(ratings_.power, units_), ratings_.voltage,
                    Scaled(ratings_.conductance, units_), Scaled(ratings_.slew_max, units_),
                    ratings_.soft_start_max},
                   units_};
      channels_.push_back(std::move(ch));
      break;
    }
    case Layout::kFrame: {
      // Runs parallel to channels_ and keeps the rating of one unit for each channel, unscaled.
      std::vector<UnitRatings> unit;
      for (const auto& slot : slots_) {
        const auto rating = FrameUnitRatings(slot.model_number);
        // An unlisted unit gets NaN ratings; multiplying keeps them NaN, and checks with isfinite
        // then treat the limit as unknown.
        const UnitRatings r = rating ? *rating : UnitRatings{nan, nan, nan, nan, nan, nan};
        if (slot.role == "MAST") {
          ChannelState ch;
          ch.number = slot.slot;
          ch.limits = {r, 1};
          channels_.push_back(std::move(ch));
          unit.push_back(r);
        } else if (slot.role == "SLAV" && !channels_.empty()) {
          ChannelLimits& l = channels_.back().limits;
          const UnitRatings& m = unit.back();
          ++l.units;
          // Scales from the single-unit rating, not from the running total: a third unit gives 3
          // times the rating, where scaling the total would give 1 x 2 x 3 = 6 times.
          l.current = Scaled(m.current, l.units);
          l.power = Scaled(m.power, l.units);
          l.conductance = Scaled(m.conductance, l.units);
          l.slew_max = Scaled(m.slew_max, l.units);
        }
      }
      break;
    }
    case Layout::kSixteen: {
      const UnitRatings r = LegacyUnitRatings(traits_->bit, model_number_);
      // Channel numbers start at 0 in this layout, so they run from 0 to 15.
      for (int n = 0; n < 16; ++n) {
        ChannelState ch;
        ch.number = n;
        ch.limits = {{Scaled(r.current, units_), Scaled(r.power, units_), r.voltage,
                      Scaled(r.conductance, units_), nan, nan},
                     units_};
        channels_.push_back(std::move(ch));
      }
      break;
    }
  }
}

ChannelSettings Instrument::PowerOnSettings(const ChannelState& ch) const {
  ChannelSettings s;
  const ChannelLimits& l = ch.limits;
  // Protection starts at 110 % of full scale, above the 105 % that settings may reach. An unknown
  // limit leaves the default of ChannelSettings in place.
  if (std::isfinite(l.current)) s.current_protection = l.current * 1.1;
  if (std::isfinite(l.power)) s.power_protection = l.power * 1.1;
  if (std::isfinite(l.slew_max)) s.slew_rate = l.slew_max;
  s.pulse_frequency = 1000;
  s.pulse_duty = 50;
  return s;
}

std::string Instrument::ModelName() const {
  if (!model_name_.empty()) return model_name_;
  return std::string(traits_->name_prefix) + FormatInt(model_number_) + std::string(traits_->name_suffix);
}

std::string Instrument::ScpiIdentity() const {
  return maker_ + "," + ModelName() + "," + serial_ + "," + firmware_;
}

std::string Instrument::LegacyIdentity() const { return ModelName() + " VER" + firmware_; }

// A configured reply wins. Otherwise a frame lists its slots inside quotes, for example "SLOT1:60Y
// MAST,SLOT2:60Y SLAV,SLOT3:110Y MAST" for the default slots.
std::string Instrument::FormReply() const {
  if (!form_reply_.empty()) return form_reply_;
  if (traits_->layout == Layout::kFrame) {
    std::string out = "\"";
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (i) out += ",";
      out += "SLOT" + FormatInt(slots_[i].slot) + ":" + FormatInt(slots_[i].model_number) + "Y " + slots_[i].role;
    }
    return out + "\"";
  }
  // Per unit: the largest settings (rating times 1.05) and the voltage rating.
  return "MAST," + FormatInt(units_) + ",0," + FormatFixed(ratings_.current * 1.05, 2) + "," +
         FormatFixed(ratings_.power * 1.05, 2) + "," + FormatShortest(ratings_.voltage) + "," +
         FormatFixed(ratings_.conductance * 1.05, 4);
}

// Packs the version into one number: "3.12" gives 3 * 65536 + 12 = 196620. Parsing that fails
// leaves its part at 0, so "3" gives 196608 and a text without a leading number gives 0.
long Instrument::FirmwareNumber() const {
  long major = 0, minor = 0;
  const char* p = firmware_.data();
  const char* end = p + firmware_.size();
  auto r = std::from_chars(p, end, major);
  if (r.ec == std::errc() && r.ptr < end && *r.ptr == '.') std::from_chars(r.ptr + 1, end, minor);
  return major * 65536 + minor;
}

ChannelState* Instrument::Find(int number) {
  for (auto& ch : channels_)
    if (ch.number == number) return &ch;
  return nullptr;
}

const ChannelState* Instrument::Find(int number) const {
  for (const auto& ch : channels_)
    if (ch.number == number) return &ch;
  return nullptr;
}

// An unknown number leaves the selection as it was.
bool Instrument::Select(int number) {
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    if (channels_[i].number == number) {
      selected_ = i;
      return true;
    }
  }
  return false;
}

// Presets are part of the settings and go back to their defaults too. Programs, setup memories,
// the source, the selected channel and the error queue are kept.
void Instrument::Reset() {
  for (auto& ch : channels_) {
    ch.settings = PowerOnSettings(ch);
    ch.run = RunState{};
    ch.ques_forced = 0;
    ch.trigger_pending = 0;
  }
  coupled_.clear();
  armed_ = false;
}

void Instrument::SetInput(ChannelState& ch, bool on) {
  // Only the change from off to on takes a new start time, so switching on an input that is
  // already on does not restart ElapsedSeconds.
  if (on && !ch.settings.input) ch.input_since = Clock::now();
  ch.settings.input = on;
}

void Instrument::SaveMemory(ChannelState& ch, int index) {
  // at() throws std::out_of_range for an index past the array; a negative index becomes huge in
  // the cast and throws as well.
  ch.memories.at(static_cast<std::size_t>(index)).settings = ch.settings;
}

// Input and short circuit keep their present state, so a recall never switches the load on or off,
// whatever was saved.
void Instrument::RecallMemory(ChannelState& ch, int index) {
  const bool input = ch.settings.input;
  const bool shorted = ch.settings.short_circuit;
  ch.settings = ch.memories.at(static_cast<std::size_t>(index)).settings;
  ch.settings.input = input;
  ch.settings.short_circuit = shorted;
}

void Instrument::StorePreset(ChannelState& ch, int abc) {
  ChannelSettings& s = ch.settings;
  Preset& p = s.presets.at(static_cast<std::size_t>(abc));
  // The current range picks the cell for current, power and conductance; voltage goes by its own
  // range.
  const auto r = static_cast<std::size_t>(RangeIndexOf(s.current_range));
  p.current[r] = s.current;
  p.power[r] = s.power;
  p.conductance[r] = s.conductance;
  p.voltage[static_cast<std::size_t>(RangeIndexOf(s.voltage_range))] = s.voltage;
}

// Reads the cells of the ranges set now, not those in force when storing: values stored under LOW
// do not come back while HIGH is set.
void Instrument::RecallPreset(ChannelState& ch, int abc) {
  ChannelSettings& s = ch.settings;
  const Preset& p = s.presets.at(static_cast<std::size_t>(abc));
  const auto r = static_cast<std::size_t>(RangeIndexOf(s.current_range));
  s.current = p.current[r];
  s.power = p.power[r];
  s.conductance = p.conductance[r];
  s.voltage = p.voltage[static_cast<std::size_t>(RangeIndexOf(s.voltage_range))];
}

ProgramState Instrument::DefaultProgram(int number) const {
  ProgramState p;
  if (traits_->dialect == Dialect::kScpi) p.mode = number == traits_->fast_program ? "FCC" : "NCC";
  return p;
}

void Instrument::ClearPrograms(ChannelState& ch) {
  // Entry 0 is filled as well, since the array is indexed by program number and has kMaxProgram +
  // 1 places.
  for (int n = 0; n <= kMaxProgram; ++n) ch.programs[static_cast<std::size_t>(n)] = DefaultProgram(n);
  ch.run = RunState{};
  ch.program_selected = traits_->layout == Layout::kFrame ? traits_->fast_program : 1;
}

// Adds up the steps that draw on the shared kNormalSteps budget. The fast program, program 16 and
// programs the model does not have are left out.
int Instrument::NormalStepsInUse(const ChannelState& ch) const {
  int total = 0;
  for (int n = 1; n <= kMaxProgram; ++n)
    if (n != traits_->fast_program && (traits_->programs & (1u << n)) && n < 16)
      total += static_cast<int>(ch.programs[static_cast<std::size_t>(n)].steps.size());
  return total;
}

void Instrument::Trigger() {
  for (auto& ch : channels_) {
    if (ch.trigger_pending & kPendingCurrent) ch.settings.current = ch.settings.triggered_current;
    if (ch.trigger_pending & kPendingConductance) ch.settings.conductance = ch.settings.triggered_conductance;
    // Goes through SetInput so that a triggered switch-on also records its start time.
    if (ch.trigger_pending & kPendingInput) SetInput(ch, ch.settings.triggered_input);
    ch.trigger_pending = 0;
    ch.run.triggered = false;
  }
  armed_ = false;
}

Reading Instrument::Measure(const ChannelState& ch) const {
  return Solve(ch.settings, ch.source, ch.limits.current * 1.05);
}

// Works the conditions out anew on each call and adds the forced bits. Over-voltage starts above
// 105 % of the rating, so above 84 V for an 80 V channel; under-voltage needs both the input and
// its protection on.
unsigned Instrument::Questionable(const ChannelState& ch) const {
  unsigned bits = ch.ques_forced;
  if (ch.source.volts < 0) bits |= kQuesReverse;
  if (std::isfinite(ch.limits.voltage) && ch.source.volts > ch.limits.voltage * 1.05) bits |= kQuesOverVoltage;
  if (ch.settings.input && ch.settings.voltage_protection_enabled &&
      Measure(ch).volts < ch.settings.voltage_protection)
    bits |= kQuesUnderVoltage;
  return bits;
}

double Instrument::ElapsedSeconds(const ChannelState& ch) const {
  if (!ch.settings.input) return 0;
  return std::chrono::duration<double>(Clock::now() - ch.input_since).count();
}

}  // namespace vek::vekload::detail
