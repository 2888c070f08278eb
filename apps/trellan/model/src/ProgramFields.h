#pragma once
// The values of a Program element of a *.tlan file, shared by its writer and
// its two readers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "trellan/Program.h"

namespace vek::trellan::detail {

enum class EKind { kText, kByte, kFlag, kWord, kFloat };

// One value of a Program element, with the reader's default for a missing
// element.
struct PROGRAMFIELD {
  const char* Tag;
  EKind Kind;
  std::u16string CProgram::*Text;
  std::uint8_t CProgram::*Byte;
  std::uint16_t CProgram::*Word;
  float CProgram::*Number;
  int IntDefault;
  float FloatDefault;
};

// In the order they are written.
inline constexpr std::array<PROGRAMFIELD, 10> kProgramFields{{
    {"Memo", EKind::kText, &CProgram::Memo, nullptr, nullptr, nullptr, 0, 0.0f},
    {"Mode", EKind::kText, &CProgram::Mode, nullptr, nullptr, nullptr, 0, 0.0f},
    {"Crange", EKind::kByte, nullptr, &CProgram::Crange, nullptr, nullptr, 0, 0.0f},
    {"Vrange", EKind::kByte, nullptr, &CProgram::Vrange, nullptr, nullptr, 0, 0.0f},
    {"LastInput", EKind::kFlag, nullptr, &CProgram::LastInput, nullptr, nullptr, 0, 0.0f},
    {"LastValue", EKind::kFloat, nullptr, nullptr, nullptr, &CProgram::LastValue, 0, 0.0f},
    {"Loop", EKind::kWord, nullptr, nullptr, &CProgram::Loop, nullptr, 1, 0.0f},
    {"Chain", EKind::kWord, nullptr, nullptr, &CProgram::Chain, nullptr, 0, 0.0f},
    {"TimeSlice", EKind::kFloat, nullptr, nullptr, nullptr, &CProgram::TimeSlice, 0, 0.001f},
    {"EndAdrs", EKind::kWord, nullptr, nullptr, &CProgram::EndAdrs, nullptr, 0, 0.0f},
}};

inline constexpr int kFloatDecimals = 4;
inline constexpr const char* kRootTag = "Programs";
inline constexpr const char* kProgramTag = "Program";
inline constexpr const char* kStepsTag = "Steps";
inline constexpr const char* kStepTag = "Step";

// The value of a present element from its text.
void ReadFieldText(const PROGRAMFIELD& field, std::string_view text, CProgram& program);
// The reader's default of a missing element.
void ReadFieldDefault(const PROGRAMFIELD& field, CProgram& program);

}  // namespace vek::trellan::detail
