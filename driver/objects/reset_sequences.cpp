// What Initialize (with or without reset), Reset and Disable send, per group
// of models: one table each, run by one loop.
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include "objects/driver_root.h"

namespace {

constexpr auto kResetSettleTime = std::chrono::milliseconds(1000);

enum class Action {
  kWrite,              // the text as one command
  kSettle,             // the fixed wait after "*RST"
  kResync,             // drain the frame's serial link
  kClearMask,          // forget the synchronized channels
  kStopProgram,        // "PROG:EXEC?", and unless it answers STOP, stop it
  kShortOffInCcOrCr,   // ":FUNC:MODE?", and in a CC or CR mode ":INP:SHOR 0"
};

struct Step {
  Action action;
  const char* text = nullptr;
};

struct SequenceRow {
  bool (*applies)(LONG type);
  std::array<Step, 4> steps;
};

using SequenceTable = std::array<SequenceRow, 6>;

constexpr Step W(const char* text) { return {Action::kWrite, text}; }

// Initialize with reset, and Reset: the instrument back to its defaults.
const SequenceTable kResetSequence = {{
    {IsScpiModel, {{W("*RST"), {Action::kSettle}}}},
    {IsSingleChannelScpiModel, {{W("*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0")}}},
    {IsFrameModel, {{{Action::kResync}, W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}}}},
    {IsLegacyModel, {{W("STOP; EXECUTE 0;RCLALL 0@@")}}},
    {nullptr, {}},
    {nullptr, {}},
}};

// Initialize without reset: stop whatever runs and keep the settings.
const SequenceTable kStopSequence = {{
    {IsScpiModel, {{{Action::kStopProgram}, W("ABOR")}}},
    {IsFrameModel, {{W("INST:COUP NONE"), {Action::kClearMask}}}},
    {IsLegacyModel, {{W("EXECUTE 0"), W("SW 0"), W("TRIGSTOP")}}},
    {IsFrameModel, {{W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}}}},
    {IsSingleChannelScpiModel, {{W("*CLS;:STAT:PRES"), {Action::kShortOffInCcOrCr}}}},
    {IsLegacyModel, {{W("CLR@@")}}},
}};

// Disable: stop programs, pulses and triggers.
const SequenceTable kDisableSequence = {{
    {IsScpiModel, {{{Action::kStopProgram}, W("PULS 0;:ABOR")}}},
    {IsLegacyModel, {{W("EXECUTE 0"), W("SW 0"), W("TRIGSTOP")}}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
    {nullptr, {}},
}};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

void CQuelmorVek::RunSequence(Sequence sequence) {
  const LONG type = m_model.TypeCode;
  const SequenceTable& table = sequence == Sequence::kInitializeStop ? kStopSequence
                               : sequence == Sequence::kDisable     ? kDisableSequence
                                                                    : kResetSequence;
  // Reset, unlike Initialize, sends an instrument it could not identify (type 0) "*RST" only.
  const bool firstRowOnly = sequence == Sequence::kReset && type == kModelTypeUnknown;
  for (const SequenceRow& row : table) {
    if (!row.applies || !row.applies(type)) continue;
    for (const Step& step : row.steps) {
      switch (step.action) {
        case Action::kWrite:
          if (step.text) m_instrumentIo.Write(step.text);
          break;
        case Action::kSettle:
          std::this_thread::sleep_for(kResetSettleTime);
          break;
        case Action::kResync:
          ResyncSerialLink();
          break;
        case Action::kClearMask:
          ClearSynchronizedMask();
          break;
        case Action::kStopProgram: {
          m_instrumentIo.Write("PROG:EXEC?");
          if (!StartsWith(m_instrumentIo.Read(), "STOP")) m_instrumentIo.Write("PROG:STAT STOP;:INP 0");
          break;
        }
        case Action::kShortOffInCcOrCr: {
          m_instrumentIo.Write(":FUNC:MODE?");
          const std::string mode = m_instrumentIo.Read();
          if (StartsWith(mode, "CC") || StartsWith(mode, "CR")) m_instrumentIo.Write(":INP:SHOR 0");
          break;
        }
      }
    }
    if (firstRowOnly) break;
  }
}
