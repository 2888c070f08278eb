#pragma once
// One sequence program with its steps, and the program set of a document:
// programs 1 to 10 are normal programs sharing 256 steps on the instrument,
// 11 is the fast program with 1024 steps of which EndAdrs run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "appcommon/AnyContainer.h"
#include "trellan/StepData.h"

namespace vek::trellan {

inline constexpr int kProgramCount = 11;
inline constexpr int kFastProgram = 11;
inline constexpr int kFastStepCount = 1024;
inline constexpr int kNspStepBudget = 256;

class CStepContainer : public app::CAnyContainer<STEPDATA, 1024, true> {
 public:
  ~CStepContainer() override = default;
  int Fast = 0;  // the steps belong to (or came from) the fast program
};

class CProgram {
 public:
  CProgram() = default;
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;
  ~CProgram() = default;

  // Copies Mode to Memo (not Number, not Steps).
  void AssignFields(const CProgram& source);
  // Makes this program a copy of source (its Number too with alsoNumber).
  // The fast program is then filled up to 1024 steps with default steps, and
  // its EndAdrs stays between 1 and its step count.
  void CopyFrom(const CProgram& source, bool alsoNumber);

  bool IsFast() const { return Number == kFastProgram; }

  // The memo as an editor or a paste gives it. Characters a document cannot
  // carry are dropped; returns how many (0: taken as given), for a note.
  std::size_t SetMemo(std::u16string_view text);
  // Drops such characters from every text of the program (a file read, an
  // import); returns how many.
  std::size_t DropNonXmlText();

  int Number = 0;
  std::u16string Mode;           // "NCC", "NCR", "NCV", "NCP"; "FCC", "FCR" for 11
  std::uint8_t Vrange = 0;       // 0 LOW, 1 MEDIUM, 2 HIGH
  std::uint8_t Crange = 0;
  std::uint8_t LastInput = 0;
  float LastValue = 0.0f;
  std::uint16_t Loop = 1;
  std::uint16_t Chain = 0;
  std::uint16_t EndAdrs = 0;     // fast program: steps that run
  float TimeSlice = 0.0f;        // fast program: seconds per step
  std::u16string Memo;
  CStepContainer Steps;
};

using CProgramContainer = app::CAnyContainer<CProgram, 11, true>;

}  // namespace vek::trellan
