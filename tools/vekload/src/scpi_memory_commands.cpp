// Setup memories: save and recall, the A/B/C presets and the store-memory
// group that writes and reads a memory's contents directly.
#include <array>

#include "number_text.h"
#include "scpi_call.h"

namespace vek::vekload::detail {
namespace {

using PresetValues = std::array<double, 3> Preset::*;

// The index is not checked here: BACK:SMEM:NSEL admits only 0 to kMemories - 1, and other code
// that sets memory_selected must keep to that range. The result is a reference into the channel,
// so writes through it change the memory itself.
StoreMemory& SelectedMemory(ScpiCall& c) {
  return c.ch.memories[static_cast<std::size_t>(c.ch.memory_selected)];
}

// The last letter gives the index, so MEMB becomes 1. Any word added to the list must keep its
// reply form ending in the next letter.
int PresetIndex(ScpiCall& c) {
  const std::string word = c.Word(0, {"MEMA", "MEMB", "MEMC"});
  return word.back() - 'A';
}

// Nine preset values (A, B, C; each LOW, MED, HIGH) from args[0..8].
void ReadPresets(ScpiCall& c, ChannelSettings& s, PresetValues values) {
  // The range runs fastest: args[5] has k = 1 and r = 2, which is preset B in the HIGH range. Real
  // can throw halfway through, so callers pass a copy of the settings.
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t r = 0; r < 3; ++r) (s.presets[k].*values)[r] = c.Real(k * 3 + r);
}

std::string PresetReply(const ChannelSettings& s, PresetValues values) {
  std::string out;
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t r = 0; r < 3; ++r) out += Num4((s.presets[k].*values)[r]) + ",";
  // The text ends in a comma on purpose, since the caller appends the block's setting directly
  // after it.
  return out;
}

// One block of the store-memory group: presets of one quantity, the
// setting, and for current and voltage the range word.
struct PresetBlock {
  std::string_view header;
  PresetValues presets;
  double ChannelSettings::*setting;
  std::string ChannelSettings::*range;  // nullptr: no range word
  std::array<std::string_view, 3> range_words;
};

// The RES block stores and returns conductance as given, without taking a reciprocal. The two
// blocks without a range word leave their word array empty, and the null member pointer is what
// the handlers test.
const PresetBlock kBlocks[] = {
    {"BACK:SMEM:CURR", &Preset::current, &ChannelSettings::current, &ChannelSettings::current_range,
     {"LOW", "MED|MEDIUM", "HIGH"}},
    {"BACK:SMEM:POW", &Preset::power, &ChannelSettings::power, nullptr, {}},
    {"BACK:SMEM:VOLT", &Preset::voltage, &ChannelSettings::voltage, &ChannelSettings::voltage_range,
     {"LOW", "HIGH"}},
    {"BACK:SMEM:RES", &Preset::conductance, &ChannelSettings::conductance, nullptr, {}},
};

void AddBlock(std::vector<ScpiCommand>& t, const PresetBlock& b) {
  Add(t, b.header, kAllScpi, [b](ScpiCall& c) {
    // Nine presets and the setting make 10 parameters; a range word makes 11.
    const std::size_t count = b.range ? 11 : 10;
    c.ExpectArgs(count, count);
    // All parameters are read into a copy that is written back only at the end. If the range word
    // in args[10] is wrong, for example, the ten numbers before it are dropped too and the memory
    // keeps its old contents.
    ChannelSettings s = SelectedMemory(c).settings;
    ReadPresets(c, s, b.presets);
    // The numbers in this group are stored without a check against the channel's limits, unlike
    // those of the direct setting commands.
    s.*b.setting = c.Real(9);
    if (b.range) s.*b.range = c.Word(10, b.range_words);
    SelectedMemory(c).settings = s;
  });
  Add(t, std::string(b.header) + "?", kAllScpi, [b](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    const ChannelSettings& s = SelectedMemory(c).settings;
    c.reply = PresetReply(s, b.presets) + Num4(s.*b.setting);
    if (b.range) c.reply += "," + s.*b.range;
  });
}

// Registers a setter that takes exactly args parameters and a query that takes none. Both look up
// the selected memory at call time, so a BACK:SMEM:NSEL earlier in the same message already
// counts. The setter must read every parameter before it changes the memory, because nothing here
// restores the memory after a throw.
template <typename Set, typename Get>
void AddField(std::vector<ScpiCommand>& t, std::string_view header, std::size_t args, Set set, Get get) {
  Add(t, header, kAllScpi, [set, args](ScpiCall& c) {
    c.ExpectArgs(args, args);
    set(c, SelectedMemory(c));
  });
  Add(t, std::string(header) + "?", kAllScpi, [get](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = get(SelectedMemory(c));
  });
}

}  // namespace

void AddMemoryCommands(std::vector<ScpiCommand>& t) {
  Add(t, "*SAV", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    const auto& m = c.inst.traits();
    // The valid numbers come from the model's traits, and saving and recalling have separate
    // ranges. Both commands name their memory themselves and leave the selection made by
    // BACK:SMEM:NSEL alone.
    c.inst.SaveMemory(c.ch, static_cast<int>(c.Int(0, m.store_first, m.store_last)));
  });
  Add(t, "*RCL", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    const auto& m = c.inst.traits();
    c.inst.RecallMemory(c.ch, static_cast<int>(c.Int(0, m.recall_first, m.recall_last)));
  });
  Add(t, "PRESet:RECall", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.inst.RecallPreset(c.ch, PresetIndex(c));
  });
  Add(t, "PRESet:STORe", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    c.inst.StorePreset(c.ch, PresetIndex(c));
  });

  Add(t, "BACK:SMEM:NSEL", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(1, 1);
    // This range is what lets SelectedMemory index without a check of its own.
    c.ch.memory_selected = static_cast<int>(c.Int(0, 0, kMemories - 1));
  });
  Add(t, "BACK:SMEM:NSEL?", kAllScpi, [](ScpiCall& c) {
    c.ExpectArgs(0, 0);
    c.reply = FormatInt(c.ch.memory_selected);
  });
  for (const auto& b : kBlocks) AddBlock(t, b);

  AddField(
      t, "BACK:SMEM:FUNC", 4,
      [](ScpiCall& c, StoreMemory& m) {
        // Filled as a copy, so a bad word, number or flag in a later position leaves the memory
        // unchanged.
        ChannelSettings s = m.settings;
        s.function = c.Word(0, {"CC", "CR", "CV", "CP", "CCCV", "CRCV"});
        s.soft_start = c.Real(1);
        s.count_time = c.Bool(2);
        // The bounds keep the cast to int from losing anything. They are much wider than the 0 to
        // 7 that FUNCtion:RESPonse accepts.
        s.response = static_cast<int>(c.Int(3, -2147483647LL, 2147483647LL));
        m.settings = s;
      },
      [](const StoreMemory& m) {
        const ChannelSettings& s = m.settings;
        return s.function + "," + Num4(s.soft_start) + "," + Flag(s.count_time) + "," + FormatInt(s.response);
      });
  AddField(
      t, "BACK:SMEM:PROT", 5,
      [](ScpiCall& c, StoreMemory& m) {
        // A copy again, since any of the five parameters can throw after earlier ones have been
        // read.
        ChannelSettings s = m.settings;
        s.current_protection = c.Real(0);
        s.current_protection_action = c.Word(1, {"LIM|LIMIT", "TRIP"});
        s.power_protection = c.Real(2);
        s.power_protection_action = c.Word(3, {"LIM|LIMIT", "TRIP"});
        s.voltage_protection = c.Real(4);
        m.settings = s;
      },
      [](const StoreMemory& m) {
        const ChannelSettings& s = m.settings;
        return Num4(s.current_protection) + "," + s.current_protection_action + "," + Num4(s.power_protection) +
               "," + s.power_protection_action + "," + Num4(s.voltage_protection);
      });
  AddField(
      t, "BACK:SMEM:PULS", 2,
      [](ScpiCall& c, StoreMemory& m) {
        // The frequency waits in a local until the duty has been read as well. With only two
        // fields this gives the same all-or-nothing result as copying the settings.
        const double frequency = c.Real(0);
        m.settings.pulse_duty = c.Real(1);
        m.settings.pulse_frequency = frequency;
      },
      [](const StoreMemory& m) { return Num4(m.settings.pulse_frequency) + "," + Num4(m.settings.pulse_duty); });
  // No copy is needed for a single value, as Real throws before the assignment takes place.
  AddField(
      t, "BACK:SMEM:SLEW", 1, [](ScpiCall& c, StoreMemory& m) { m.settings.slew_rate = c.Real(0); },
      [](const StoreMemory& m) { return Num4(m.settings.slew_rate); });
  AddField(
      t, "BACK:SMEM:ITIM", 1, [](ScpiCall& c, StoreMemory& m) { m.settings.input_time = c.Real(0); },
      [](const StoreMemory& m) { return Num4(m.settings.input_time); });
  // String removes the quotes before storing, and Quote puts them back and doubles any inner
  // double quote.
  AddField(
      t, "BACK:SMEM:MEMO", 1, [](ScpiCall& c, StoreMemory& m) { m.memo = c.String(0); },
      [](const StoreMemory& m) { return Quote(m.memo); });
}

}  // namespace vek::vekload::detail
