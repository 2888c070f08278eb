/*
 * Copies a program's fields and steps, and strips characters that XML can't hold from its texts.
 */
#include "trellan/Program.h"

#include <algorithm>
#include <memory>

#include "appcommon/XmlText.h"

namespace vek::trellan {

// Leaves out Number and Steps, which the callers copy themselves.
void CProgram::AssignFields(const CProgram& source) {
  Mode = source.Mode;
  Vrange = source.Vrange;
  Crange = source.Crange;
  LastInput = source.LastInput;
  LastValue = source.LastValue;
  Loop = source.Loop;
  Chain = source.Chain;
  EndAdrs = source.EndAdrs;
  TimeSlice = source.TimeSlice;
  Memo = source.Memo;
}

std::size_t CProgram::SetMemo(std::u16string_view text) {
  Memo.assign(text);
  return app::DropNonXmlCharacters(Memo);
}

std::size_t CProgram::DropNonXmlText() {
  return app::DropNonXmlCharacters(Mode) + app::DropNonXmlCharacters(Memo);
}

void CProgram::CopyFrom(const CProgram& source, bool alsoNumber) {
  // Without this check, RemoveAll would empty the source before its steps are copied.
  if (&source == this) return;
  if (alsoNumber) Number = source.Number;
  AssignFields(source);
  Steps.RemoveAll();
  const int count = source.Steps.GetCount();
  for (int i = 0; i < count; ++i) Steps.Add(std::make_unique<STEPDATA>(*source.Steps.GetAt(i)));
  if (!IsFast()) return;
  if (count < kFastStepCount) {
    while (Steps.GetCount() < kFastStepCount) Steps.Add(std::make_unique<STEPDATA>());
    // The added blank steps are padding, so the end stays at the copied ones: 3 steps give 3, and
    // 0 steps give 0, which the clamp below raises to 1.
    EndAdrs = static_cast<std::uint16_t>(count);
  }
  // The fast program runs at least one step and never past its last.
  const int last = std::min(Steps.GetCount(), 0xFFFF);
  EndAdrs = static_cast<std::uint16_t>(std::clamp<int>(EndAdrs, 1, last));
}

}  // namespace vek::trellan
