#pragma once
// What the Transfer page writes: the program statistic, the radio button and
// progress texts, and the reports at the end of an upload.
#include <string>
#include <string_view>

#include "appcommon/LocaleInfo.h"
#include "trellan/Program.h"
#include "trellan/ProgramUpload.h"

namespace vek::trellan {

inline constexpr int IDS_PROGRAM_ONLY = 304;       // "Program #%d Only"
inline constexpr int IDS_TRANSFERRING = 305;       // "Transferring Program #%d..."
inline constexpr int IDS_PROGRAM_INFO = 400;

// The statistic of one program; addresses count from 0 and are -1 while no
// step has been seen.
struct PROGRAMINFO {
  int Steps = 0;
  float Min = 0.0f;
  int MinAddress = -1;
  float Max = 0.0f;
  int MaxAddress = -1;
  double TimePerLoop = 0.0;  // seconds
};

// Lowest and highest step value (ties keep the first address) and the time of
// one loop: the sum of the step times of a normal program (single precision),
// the step count times the time slice for the fast one.
PROGRAMINFO ComputeProgramInfo(const CProgram& program);

// The statistic text, numbers with the user's separators.
std::u16string FormatProgramInfo(const PROGRAMINFO& info, const app::CLocaleInfo& locale);

std::u16string ProgramOnlyText(int program);
std::u16string TransferringText(int program);

// The progress text at the end of an upload ("" when nothing was started).
std::u16string UploadStatusText(const UPLOADRESULT& result);
// The message box at the end of an upload: the status text, or the driver's
// description of a failure, and which programs were skipped.
std::u16string UploadMessageText(const UPLOADRESULT& result);

}  // namespace vek::trellan
