#pragma once
// The editing rules of the Edit page and the step sheet, without windows: the
// value limits by mode and range, the unit shown with values, the texts of the
// step list, the step limits (256 steps shared by programs 1 to 10, the fixed
// 1024 steps of the fast program) and the step clipboard.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appcommon/LocaleInfo.h"
#include "trellan/AppOptions.h"
#include "trellan/Program.h"
#include "trellan/XmlDocData.h"

namespace vek::trellan {

struct VALUELIMITS {
  float Min = 0.0f;
  float Max = 0.0f;
};

// "NCV" divides by 10, 1, 1 by the voltage range; every other mode by 100,
// 10, 1 by the current range. A range code beyond 2 divides by 1.
int RangeDivisor(std::u16string_view mode, int voltageRange, int currentRange);
// The option set's limits of the mode divided by the range divisor; NaN for
// an unknown mode.
VALUELIMITS ProgramValueLimits(const CAppOptions& options, std::u16string_view mode,
                               int voltageRange, int currentRange);
// "[!A]", "[!S]", "[!V]", "[!W]" by mode; empty for an unknown mode.
std::u16string_view UnitLabelForMode(std::u16string_view mode);
// The modes a program offers.
std::vector<std::u16string_view> ModesForProgram(int number);

// Step list. Programs 1 to 10 show one row more than they have steps: the
// end marker "(eos)".
enum EStepColumn { kColStep, kColValue, kColTime, kColInput, kColRamp, kColTrig, kColPause, kColCount };
int StepRowCount(const CProgram& program);
bool IsEndMarkerRow(const CProgram& program, int row);
std::u16string StepCellText(const CProgram& program, int row, int column, DWORD modelType,
                            const app::CLocaleInfo& separators);
// The first step (0-based) whose value lies outside the limits; -1 when all
// pass (NaN values pass). The fast program counts only its steps up to its
// end address, the ones an upload sends.
int FirstStepOutside(const CProgram& program, VALUELIMITS limits);

// Insert: refused (false) for the fast program and once programs 1 to 10 hold
// 256 steps together; the new default step goes to InsertPlace(row).
bool CanInsertStep(const CXmlDocData& data, const CProgram& program);
// Where an insert before row puts its step: row itself, or the end for the
// end marker, an unknown row or -1.
int InsertPlace(const CProgram& program, int row);
bool InsertStep(CXmlDocData& data, CProgram& program, int row, int* insertedRow = nullptr);
// Deletes the steps of the rows (end marker and unknown rows ignored); returns
// the row to select afterwards, or -1 when nothing was deleted.
int DeleteSteps(CProgram& program, std::vector<int> rows);

// Clipboard.
void CopySteps(const CProgram& program, const std::vector<int>& rows, CStepContainer& clipboard);
bool CanPasteOverwrite(const CProgram& program, const CStepContainer& clipboard, int firstRow);
// Returns the number of steps overwritten.
int PasteOverwrite(CProgram& program, const CStepContainer& clipboard, int firstRow);
bool CanPasteInsert(const CProgram& program, const CStepContainer& clipboard, int firstRow);
struct PASTERESULT {
  int Inserted = 0;
  bool LimitReached = false;  // stopped (or refused) at the 256 shared steps
};
// How many of the clipboard's steps a paste-insert adds before programs 1 to
// 10 together reach their 256 steps.
int PasteInsertRoom(const CXmlDocData& data, const CStepContainer& clipboard);
// Inserts the clipboard's steps at firstRow while programs 1 to 10 together
// stay within their 256 steps.
PASTERESULT PasteInsert(CXmlDocData& data, CProgram& program, const CStepContainer& clipboard,
                        int firstRow);

// Linear fill of the values of steps a to b (1-based, inclusive) from s to e.
// Returns the number of steps set (0 when a > b or out of range).
int FillSteps(CProgram& program, int a, int b, float s, float e);

// Copy Program between programs 1 to 10. Refused when the source or target
// is not 1 to 10, they are the same, or the copy would take programs 1 to 10
// beyond their 256 shared steps.
enum class ECopyProgram { kCopied, kInvalid, kOverBudget };
// What CopyProgram would do, without doing it.
ECopyProgram CheckCopyProgram(const CXmlDocData& data, int from, int to);
ECopyProgram CopyProgram(CXmlDocData& data, int from, int to);
bool CanCopyProgram(int from, int to);

}  // namespace vek::trellan
