/*
 * Moves the set of programs between memory and its XML file and builds the default set. ReadFile
 * tries the plain reader first and the tree reader second, both on a local container that is
 * swapped in only on success. What had to be dropped or replaced is kept beside the programs, and
 * DescribeReplacedValues turns part of it into text. BuildDocument and the plain reader both walk
 * kProgramFields, so that table sets the field order for writing and for the quick way of reading.
 */
#include "trellan/XmlDocData.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ProgramFields.h"
#include "appcommon/FileReason.h"
#include "appcommon/WideText.h"
#include "appcommon/XmlFile.h"
#include "sys/read_whole_file.h"
#include "trellan/EditRules.h"
#include "trellan/StepText.h"
#include "text/number_text.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {
namespace {

using app::CXmlFile;
using app::CXmlNode;
using app::CXmlWriteNode;

using namespace detail;

// The kind decides which member pointer of the entry is followed. Flags are kept in bytes, and any
// value but zero counts as set.
void WriteField(CXmlWriteNode& node, const PROGRAMFIELD& field, const CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: node.SetString(field.Tag, program.*field.Text); break;
    case EKind::kByte: node.SetInt(field.Tag, program.*field.Byte); break;
    case EKind::kFlag: node.SetBool(field.Tag, program.*field.Byte != 0, app::kBoolYesNo); break;
    case EKind::kWord: node.SetInt(field.Tag, program.*field.Word); break;
    case EKind::kFloat:
      // Four decimals, or more where four would lose the value (the
      // shortest time slices): what the page accepted must open again.
      node.SetFormattedText(field.Tag, text::kFixedTextCapacity, [&](char* out) {
        return text::FormatFloatKeptTo(out, program.*field.Number, kFloatDecimals);
      });
      break;
  }
}

}  // namespace

bool CXmlDocData::ReadFile(const std::string& path) {
  std::string text;
  // Zero means the file was read; any other value is the system error that becomes the reason.
  if (const int error = sys::ReadWholeFile(path, text)) {
    m_Reason = app::SystemErrorReason(error);
    return false;
  }
  // The writer's own form, by far the usual one, is read without a tree.
  CProgramContainer programs;
  TLANREADNOTES notes;
  if (!ReadTlanPlain(text, programs, &notes)) {
    // The plain reader may have added programs and noted steps before it gave up. Both start empty
    // again, or the tree reader's programs would land behind the leftovers.
    programs.RemoveAll();
    notes = TLANREADNOTES();
    if (!ReadTlanTree(std::move(text), programs, &notes)) {
      m_Reason = std::move(notes.Reason);
      return false;
    }
  }
  std::size_t dropped = 0;
  std::vector<std::pair<int, std::u16string>> unknownModes;
  for (int i = 0; i < programs.GetCount(); ++i) {
    CProgram& program = *programs.GetAt(i);
    dropped += program.DropNonXmlText();
    const std::vector<std::u16string_view> modes = ModesForProgram(program.Number);
    // The mode is compared without regard to case and only recorded here; program.Mode keeps the
    // text of the file.
    if (std::none_of(modes.begin(), modes.end(),
                     [&](std::u16string_view mode) { return app::EqualsNoCase(mode, program.Mode); }))
      unknownModes.emplace_back(program.Number, program.Mode);
  }
  // Nothing is stored before the last return of false, so a failed read changes only m_Reason and
  // leaves the programs and notes as they were.
  m_DroppedCharacters = dropped;
  m_UnknownModes = std::move(unknownModes);
  m_UnreadableSteps = std::move(notes.UnreadableSteps);
  m_Reason.clear();
  m_Programs.Swap(programs);
  return true;
}

void CXmlDocData::BuildDocument(CXmlFile& file) const {
  CXmlWriteNode root = file.CreateRoot(kRootTag);
  for (int p = 0; p < m_Programs.GetCount(); ++p) {
    const CProgram* program = m_Programs.GetAt(p);
    if (!program) continue;
    // The index comes from the position, not from program->Number, so the container has to hold
    // the programs in number order, starting with 1.
    CXmlWriteNode node = root.AddChild(kProgramTag, p + 1);
    for (const PROGRAMFIELD& field : kProgramFields) WriteField(node, field, *program);
    CXmlWriteNode steps = node.AddChild(kStepsTag, -1);
    // The fast program has a shorter step layout, without ramp and pause. The readers choose the
    // layout by the same comparison, so the two sides have to agree.
    const bool fast = program->Number == kFastProgram;
    for (int s = 0; s < program->Steps.GetCount(); ++s) {
      const STEPDATA& step = *program->Steps.GetAt(s);
      steps.SetFormattedText(kStepTag, kStepTextCapacity, [&](char* out) { return FormatStepTo(out, step, fast); });
    }
  }
}

std::u16string CXmlDocData::DescribeReplacedValues() const {
  // A damaged file could name thousands of steps: the first ones tell enough.
  constexpr std::size_t kShownLines = 10;
  std::vector<std::u16string> lines;
  for (const auto& [number, mode] : m_UnknownModes) {
    // The first mode in the program's list is named as the replacement, so that list must never be
    // empty.
    const std::u16string shown(ModesForProgram(number).front());
    const std::u16string numberText = app::FromUtf8(std::to_string(number));
    lines.push_back(!mode.empty() ? u"Program " + numberText + u": the mode \"" + mode +
                                        u"\" is not one it has; it reads as " + shown + u"."
                                  : u"Program " + numberText + u": it has no mode; it reads as " + shown + u".");
  }
  for (const STEPPLACE& place : m_UnreadableSteps)
    lines.push_back(u"Program " + app::FromUtf8(std::to_string(place.Program)) + u", step " +
                    app::FromUtf8(std::to_string(place.Step)) +
                    u": the value could not be read; the step reads as value 0 with time 0:0:0.");
  std::u16string text;
  // Modes come before steps in the list. With 13 lines the first ten are shown and the closing
  // line says "3 more".
  for (std::size_t i = 0; i < lines.size() && i < kShownLines; ++i) {
    if (!text.empty()) text += u'\n';
    text += lines[i];
  }
  if (lines.size() > kShownLines)
    text += u"\n... and " + app::FromUtf8(std::to_string(lines.size() - kShownLines)) + u" more.";
  return text;
}

void CXmlDocData::ResetPrograms() {
  CProgramContainer programs;
  for (int n = 1; n <= kProgramCount; ++n) {
    auto program = std::make_unique<CProgram>();
    program->Number = n;
    program->Vrange = 2;
    program->Crange = 2;
    program->TimeSlice = 0.1f;
    if (n == kFastProgram) {
      program->Mode = u"FCC";
      program->EndAdrs = kFastStepCount;
      // The fast program starts with its full number of steps, while the others start with none.
      for (int s = 0; s < kFastStepCount; ++s) program->Steps.Add(std::make_unique<STEPDATA>());
      program->Steps.Fast = 1;
    } else {
      program->Mode = u"NCC";
    }
    programs.Add(std::move(program));
  }
  // The former programs move into the local container and are destroyed on return, so pointers to
  // them must be given up before this call.
  m_Programs.Swap(programs);
}

int CXmlDocData::GetNspStepCount() const {
  int total = 0;
  // Position p holds program p + 1, so the loop stops just before the fast program, whose steps
  // don't count here.
  for (int p = 0; p < kFastProgram - 1; ++p)
    if (const CProgram* program = m_Programs.GetAt(p)) total += program->Steps.GetCount();
  return total;
}

}  // namespace vek::trellan
