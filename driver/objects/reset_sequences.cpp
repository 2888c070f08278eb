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

struct SEQUENCE_STEP {
  Action Kind;
  const char* Text = nullptr;  // kWrite only
};

// The steps a group of models gets, in order.
struct SEQUENCE_ROW {
  bool (*Applies)(LONG type);
  std::span<const SEQUENCE_STEP> Steps;
};

constexpr SEQUENCE_STEP W(const char* text) { return {Action::kWrite, text}; }

// Initialize with reset, and Reset: the instrument back to its defaults.
constexpr SEQUENCE_STEP kScpiReset[] = {W("*RST"), {Action::kSettle}};
constexpr SEQUENCE_STEP kSingleReset[] = {W("*CLS;:STAT:PRES;:ABOR;:INP:SHOR 0")};
constexpr SEQUENCE_STEP kFrameReset[] = {{Action::kResync}, W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}};
constexpr SEQUENCE_STEP kLegacyReset[] = {W("STOP; EXECUTE 0;RCLALL 0@@")};
constexpr SEQUENCE_ROW kResetSequence[] = {
    {IsScpiModel, kScpiReset},
    {IsSingleChannelScpiModel, kSingleReset},
    {IsFrameModel, kFrameReset},
    {IsLegacyModel, kLegacyReset},
};

// Initialize without reset: stop whatever runs and keep the settings.
constexpr SEQUENCE_STEP kScpiStop[] = {{Action::kStopProgram}, W("ABOR")};
constexpr SEQUENCE_STEP kFrameUncouple[] = {W("INST:COUP NONE"), {Action::kClearMask}};
constexpr SEQUENCE_STEP kLegacyStop[] = {W("EXECUTE 0"), W("SW 0"), W("TRIGSTOP")};
constexpr SEQUENCE_STEP kFrameClear[] = {W("*CLS;:ABOR;:INST:COUP NONE"), {Action::kClearMask}};
constexpr SEQUENCE_STEP kSingleClear[] = {W("*CLS;:STAT:PRES"), {Action::kShortOffInCcOrCr}};
constexpr SEQUENCE_STEP kLegacyClear[] = {W("CLR@@")};
constexpr SEQUENCE_ROW kStopSequence[] = {
    {IsScpiModel, kScpiStop},    {IsFrameModel, kFrameUncouple},           {IsLegacyModel, kLegacyStop},
    {IsFrameModel, kFrameClear}, {IsSingleChannelScpiModel, kSingleClear}, {IsLegacyModel, kLegacyClear},
};

// Disable: stop programs, pulses and triggers.
constexpr SEQUENCE_STEP kScpiDisable[] = {{Action::kStopProgram}, W("PULS 0;:ABOR")};
constexpr SEQUENCE_ROW kDisableSequence[] = {
    {IsScpiModel, kScpiDisable},
    {IsLegacyModel, kLegacyStop},
};

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

void CQuelmorVek::RunSequence(Sequence sequence) {
  const LONG type = m_model.TypeCode;
  std::span<const SEQUENCE_ROW> table = kResetSequence;
  if (sequence == Sequence::kInitializeStop) table = kStopSequence;
  if (sequence == Sequence::kDisable) table = kDisableSequence;
  // Reset, unlike Initialize, sends an instrument it could not identify (type 0) "*RST" only.
  const bool firstRowOnly = sequence == Sequence::kReset && type == kModelTypeUnknown;
  for (const SEQUENCE_ROW& row : table) {
    if (!row.Applies(type)) continue;
    for (const SEQUENCE_STEP& step : row.Steps) {
      switch (step.Kind) {
        case Action::kWrite:
          m_instrumentIo.Write(step.Text);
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
