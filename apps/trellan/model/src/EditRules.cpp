/*
 * Holds the rules behind the step grid and the program commands: value limits and units per mode,
 * cell texts, and inserting, deleting, copying, pasting and filling steps. Each Can or Check
 * function tells whether a command is possible, and the matching command calls it again before
 * changing anything. Rows count from 0, and a normal program shows one more row than it has steps,
 * the end marker. Programs 1 to 10 draw on one step budget, so functions that add steps to them
 * also need the document data.
 */
#include "trellan/EditRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "trellan/ModelTraits.h"

namespace vek::trellan {
namespace {

struct MODEUNIT {
  std::u16string_view Mode;
  std::u16string_view Label;
};

constexpr std::array<MODEUNIT, 6> kModeUnits{{
    {u"NCC", u"[!A]"}, {u"FCC", u"[!A]"}, {u"NCR", u"[!S]"},
    {u"FCR", u"[!S]"}, {u"NCV", u"[!V]"}, {u"NCP", u"[!W]"},
}};

// Indexed by range: 0 low, 1 medium, 2 high. With a maximum of 200, the current divisors give
// limits of 2, 20 and 200; a voltage maximum of 150 gives 15, 150 and 150.
constexpr std::array<int, 3> kVoltageDivisors{10, 1, 1};
constexpr std::array<int, 3> kCurrentDivisors{100, 10, 1};

constexpr std::array<std::u16string_view, 4> kNormalModes{u"NCC", u"NCR", u"NCV", u"NCP"};
constexpr std::array<std::u16string_view, 2> kFastModes{u"FCC", u"FCR"};

std::u16string_view OnOff(int flag) { return flag ? u"ON" : u"off"; }

bool CanAddNormalStep(const CXmlDocData& data) { return data.GetNspStepCount() < kNspStepBudget; }

}  // namespace

// Only NCV looks at the voltage range; every other mode, known or not, follows the current range.
// A range outside 0 to 2 gives 1, which leaves the limits undivided.
int RangeDivisor(std::u16string_view mode, int voltageRange, int currentRange) {
  const bool voltage = app::EqualsNoCase(mode, u"NCV");
  const auto& table = voltage ? kVoltageDivisors : kCurrentDivisors;
  const int range = voltage ? voltageRange : currentRange;
  return range >= 0 && range < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(range)] : 1;
}

// Both ends are divided, so a minimum above 0 drops with the range too. An unknown mode gives NaN
// for both.
VALUELIMITS ProgramValueLimits(const CAppOptions& options, std::u16string_view mode,
                               int voltageRange, int currentRange) {
  const float divisor = static_cast<float>(RangeDivisor(mode, voltageRange, currentRange));
  return {options.GetMinValue(mode) / divisor, options.GetMaxValue(mode) / divisor};
}

std::u16string_view UnitLabelForMode(std::u16string_view mode) {
  for (const MODEUNIT& entry : kModeUnits)
    if (app::EqualsNoCase(entry.Mode, mode)) return entry.Label;
  return {};
}

std::vector<std::u16string_view> ModesForProgram(int number) {
  if (number == kFastProgram) return {kFastModes.begin(), kFastModes.end()};
  return {kNormalModes.begin(), kNormalModes.end()};
}

// The extra row of a normal program is the "(eos)" marker, which is also where steps are appended.
// An empty normal program therefore still has one row.
int StepRowCount(const CProgram& program) {
  return program.Steps.GetCount() + (program.IsFast() ? 0 : 1);
}

bool IsEndMarkerRow(const CProgram& program, int row) {
  return !program.IsFast() && row == program.Steps.GetCount();
}

std::u16string StepCellText(const CProgram& program, int row, int column, DWORD modelType,
                            const app::CLocaleInfo& separators) {
  // Must come before the step lookup, since the marker row has no step behind it.
  if (IsEndMarkerRow(program, row)) return column == kColStep ? u"(eos)" : u"";
  const STEPDATA* step = program.Steps.GetAt(row);
  if (!step) return {};
  const bool fast = program.IsFast();
  std::string text;
  switch (column) {
    case kColStep: text::AppendDecimal(text, row + 1); break;
    case kColValue:
      // The value takes the user's separators, while the seconds in the time column keep a plain
      // point.
      return separators.ToLocaleNumber(app::WidenAscii(text::FormatFixed(step->Value, 4)));
    case kColTime:
      if (fast && !ModelTraitsOf(static_cast<LONG>(modelType)).FastStepTimes) return u"N/A";
      text::AppendDecimal(text, step->Hours);
      text += ':';
      text::AppendDecimal(text, step->Minutes);
      text += ':';
      text::AppendFixed(text, step->Seconds, 3);
      break;
    case kColInput: return fast ? u"N/A" : std::u16string(OnOff(step->Input));
    case kColRamp: return fast ? u"N/A" : std::u16string(OnOff(step->Ramp));
    case kColTrig: return std::u16string(OnOff(step->Trig));
    case kColPause: return fast ? u"N/A" : std::u16string(OnOff(step->Pause));
    default: break;
  }
  return app::WidenAscii(text);
}

// Gives the index, from 0, of the first step outside the limits, or -1. The limits themselves are
// allowed values. A step whose value is NaN is passed over, but NaN limits, as an unknown mode
// gives, make the first step with a number count as outside.
int FirstStepOutside(const CProgram& program, VALUELIMITS limits) {
  // The fast program's steps past its end address are never sent: their
  // zeros must not keep a program in a mode with a minimum above 0 from
  // being saved.
  int count = program.Steps.GetCount();
  if (program.IsFast()) count = std::min<int>(count, program.EndAdrs);
  for (int i = 0; i < count; ++i) {
    const float v = program.Steps.GetAt(i)->Value;
    if (std::isnan(v)) continue;
    if (v < limits.Min || v > limits.Max || std::isnan(limits.Min) || std::isnan(limits.Max))
      return i;
  }
  return -1;
}

bool CanInsertStep(const CXmlDocData& data, const CProgram& program) {
  return !program.IsFast() && CanAddNormalStep(data);
}

// The row InsertStep aims for, without changing anything: the end marker, -1 or any other row
// without a step means the end of the program.
int InsertPlace(const CProgram& program, int row) {
  return row >= 0 && row < program.Steps.GetCount() ? row : program.Steps.GetCount();
}

bool InsertStep(CXmlDocData& data, CProgram& program, int row, int* insertedRow) {
  if (!CanInsertStep(data, program)) return false;
  auto step = std::make_unique<STEPDATA>();
  int at = program.Steps.GetCount();
  // InsertAt takes a raw pointer and owns the step once it returns true, so the release follows
  // only then. Otherwise the unique_ptr still holds the step and it is appended below, at the
  // index noted in `at` before the Add.
  if (row >= 0 && row < program.Steps.GetCount() && program.Steps.InsertAt(step.get(), row)) {
    step.release();
    at = row;
  }
  if (step) program.Steps.Add(std::move(step));
  if (insertedRow) *insertedRow = at;
  return true;
}

int DeleteSteps(CProgram& program, std::vector<int> rows) {
  if (program.IsFast() || rows.empty()) return -1;
  std::sort(rows.begin(), rows.end());
  // A row listed twice would otherwise remove its neighbour as well, because the next step moves
  // up into the freed index.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int first = rows.front();
  bool deleted = false;
  // Works from the highest row down, so a removal does not shift the rows still to come.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (program.Steps.IsValidIndex(*it)) {
      program.Steps.RemoveAt(*it);
      deleted = true;
    }
  }
  if (!deleted) return -1;
  // The row to select next. Deleting rows 3 and 4 of five steps leaves three steps and four rows,
  // so row 3, now the end marker, is returned.
  return std::min(first, StepRowCount(program) - 1);
}

// Replaces the clipboard even when no listed row has a step. Sorting puts the copies in program
// order whatever order the rows were chosen in, and the marker row is skipped because it has no
// step.
void CopySteps(const CProgram& program, const std::vector<int>& rows, CStepContainer& clipboard) {
  clipboard.RemoveAll();
  std::vector<int> ordered(rows);
  std::sort(ordered.begin(), ordered.end());
  for (int row : ordered)
    if (const STEPDATA* step = program.Steps.GetAt(row))
      clipboard.Add(std::make_unique<STEPDATA>(*step));
  clipboard.Fast = program.IsFast() ? 1 : 0;
}

bool CanPasteOverwrite(const CProgram& program, const CStepContainer& clipboard, int firstRow) {
  return clipboard.GetCount() > 0 && firstRow >= 0 && firstRow < StepRowCount(program) - 1 &&
         (clipboard.Fast != 0) == program.IsFast();
}

// Never changes the number of steps, so the budget plays no part. Three copied steps pasted at row
// 3 of a five-step program overwrite rows 3 and 4, and the third is dropped.
int PasteOverwrite(CProgram& program, const CStepContainer& clipboard, int firstRow) {
  if (!CanPasteOverwrite(program, clipboard, firstRow)) return 0;
  int written = 0;
  for (int i = 0; i < clipboard.GetCount(); ++i) {
    STEPDATA* target = program.Steps.GetAt(firstRow + i);
    if (!target) break;
    *target = *clipboard.GetAt(i);
    ++written;
  }
  return written;
}

// Unlike overwriting, this accepts the end marker row, where the steps are appended.
bool CanPasteInsert(const CProgram& program, const CStepContainer& clipboard, int firstRow) {
  return clipboard.GetCount() > 0 && !program.IsFast() && firstRow >= 0 &&
         firstRow < StepRowCount(program) && clipboard.Fast == 0;
}

// How many clipboard steps still fit: with 250 steps in use and 10 copied, 6. A document already
// over the budget would give a negative number, which the clamp turns into 0.
int PasteInsertRoom(const CXmlDocData& data, const CStepContainer& clipboard) {
  return std::clamp(kNspStepBudget - data.GetNspStepCount(), 0, clipboard.GetCount());
}

PASTERESULT PasteInsert(CXmlDocData& data, CProgram& program, const CStepContainer& clipboard,
                        int firstRow) {
  PASTERESULT result;
  if (!CanPasteInsert(program, clipboard, firstRow)) return result;
  for (int i = 0; i < clipboard.GetCount(); ++i) {
    // Counted afresh for each step, since the one just inserted uses up budget too. Steps placed
    // before the limit is reached stay in the program.
    if (!CanAddNormalStep(data)) {
      result.LimitReached = true;
      break;
    }
    auto step = std::make_unique<STEPDATA>(*clipboard.GetAt(i));
    // Moving on by i keeps the clipboard order: two steps pasted at row 2 land at 2 and 3, and the
    // old row 2 becomes row 4.
    const int at = firstRow + i;
    if (at < program.Steps.GetCount() && program.Steps.InsertAt(step.get(), at))
      step.release();
    else
      program.Steps.Add(std::move(step));
    ++result.Inserted;
  }
  return result;
}

// Fills steps a to b, counted from 1 and both included, with values running evenly from s to e.
// For a = 2, b = 6, s = 1 and e = 3, d is 0.5 and the values are 1, 1.5, 2, 2.5 and 3; the result
// is 5. With a equal to b, the one step gets s. A bad range changes nothing and gives 0.
int FillSteps(CProgram& program, int a, int b, float s, float e) {
  if (a > b || a < 1 || b > program.Steps.GetCount()) return 0;
  const int n = b - a;
  const float d = n < 1 ? 0.0f : static_cast<float>((e - s) / static_cast<float>(n));
  // Each value is worked out from s rather than from the one before, so rounding errors do not add
  // up along the range.
  for (int k = 0; k <= n; ++k)
    program.Steps.GetAt(a - 1 + k)->Value =
        static_cast<float>(static_cast<double>(s) + static_cast<double>(k) * static_cast<double>(d));
  return n + 1;
}

bool CanCopyProgram(int from, int to) {
  return from >= 1 && from < kFastProgram && to >= 1 && to < kFastProgram && from != to;
}

ECopyProgram CheckCopyProgram(const CXmlDocData& data, int from, int to) {
  if (!CanCopyProgram(from, to)) return ECopyProgram::kInvalid;
  const CProgram* source = data.GetProgram(from);
  const CProgram* target = data.GetProgram(to);
  if (!source || !target) return ECopyProgram::kInvalid;
  const int before = data.GetNspStepCount();
  // The target's own steps are replaced, so they free budget. With 250 in use, copying 20 steps
  // over 4 would make 266 and is refused; with 300 in use, copying 10 over 20 makes 290 and is
  // allowed.
  const int after = before - target->Steps.GetCount() + source->Steps.GetCount();
  // A copy may not take the shared steps beyond the budget (a document that
  // is already over it, after an import, may still shrink).
  if (after > kNspStepBudget && after > before) return ECopyProgram::kOverBudget;
  return ECopyProgram::kCopied;
}

ECopyProgram CopyProgram(CXmlDocData& data, int from, int to) {
  const ECopyProgram check = CheckCopyProgram(data, from, to);
  // Passing false lets the target keep its own number, which must go on matching its position in
  // the set.
  if (check == ECopyProgram::kCopied) data.GetProgram(to)->CopyFrom(*data.GetProgram(from), false);
  return check;
}

}  // namespace vek::trellan
