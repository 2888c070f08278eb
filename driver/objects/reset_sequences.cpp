// What Initialize (with or without reset), Reset and Disable send, per group
// of models: one table each, run by one loop.
#include <chrono>
#include <span>
#include <string_view>
#include <thread>

#include "objects/driver_root.h"

namespace {

constexpr auto kResetSettleTime = std::chrono::milliseconds(1000);

enum class Action {
  kWrite,             // the text as one command
  kSettle,            // the fixed wait after "*RST"
  kResync,            // drain the frame's serial link
  kClearMask,         // forget the synchronized channels
  kStopProgram,       // "PROG:EXEC?", and unless it answers STOP, stop it
  kShortOffInCcOrCr,  // ":FUNC:MODE?", and in a CC or CR mode ":INP:SHOR 0"
};

struct Step {
  Action action;
  const char* text = nullptr;  // kWrite only
};

// The steps a group of models gets, in order.
struct SequenceRow {
  bool (*applies)(LONG type);
  std::span<const Step> steps;
};

constexpr Step W(const char* text) { return {Action::kWrite, text}; }

// Initialize with reset, and Reset: the instrument back to its defaults.
constexpr Step kScpiReset[] = {W("*RST"), {Action::kSettle}};
constexpr Step kSingleReset[] = {W("*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0")};
constexpr Step kFrameReset[] = {{Action::kResync}, W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}};
constexpr Step kLegacyReset[] = {W("STOP; EXECUTE 0;RCLALL 0@@")};
constexpr SequenceRow kResetSequence[] = {
    {IsScpiModel, kScpiReset},
    {IsSingleChannelScpiModel, kSingleReset},
    {IsFrameModel, kFrameReset},
    {IsLegacyModel, kLegacyReset},
};

// Initialize without reset: stop whatever runs and keep the settings.
constexpr Step kScpiStop[] = {{Action::kStopProgram}, W("ABOR")};
constexpr Step kFrameUncouple[] = {W("INST:COUP NONE"), {Action::kClearMask}};
constexpr Step kLegacyStop[] = {W("EXECUTE 0"), W("SW 0"), W("TRIGSTOP")};
constexpr Step kFrameClear[] = {W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}};
constexpr Step kSingleClear[] = {W("*CLS;:STAT:PRES"), {Action::kShortOffInCcOrCr}};
constexpr Step kLegacyClear[] = {W("CLR@@")};
constexpr SequenceRow kStopSequence[] = {
    {IsScpiModel, kScpiStop},    {IsFrameModel, kFrameUncouple},           {IsLegacyModel, kLegacyStop},
    {IsFrameModel, kFrameClear}, {IsSingleChannelScpiModel, kSingleClear}, {IsLegacyModel, kLegacyClear},
};

// Disable: stop programs, pulses and triggers.
constexpr Step kScpiDisable[] = {{Action::kStopProgram}, W("PULS 0;:ABOR")};
constexpr SequenceRow kDisableSequence[] = {
    {IsScpiModel, kScpiDisable},
    {IsLegacyModel, kLegacyStop},
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

void CQuelmorVek::RunSequence(Sequence sequence) {
  const LONG type = m_model.TypeCode;
  std::span<const SequenceRow> table = kResetSequence;
  if (sequence == Sequence::kInitializeStop) table = kStopSequence;
  if (sequence == Sequence::kDisable) table = kDisableSequence;
  // Reset, unlike Initialize, sends an instrument it could not identify (type 0) "*RST" only.
  const bool firstRowOnly = sequence == Sequence::kReset && type == kModelTypeUnknown;
  for (const SequenceRow& row : table) {
    if (!row.applies(type)) continue;
    for (const Step& step : row.steps) {
      switch (step.action) {
        case Action::kWrite:
          m_instrumentIo.Write(step.text);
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
