#include "trellan/XmlDocData.h"

#include <memory>
#include <utility>

#include "ProgramFields.h"
#include "appcommon/FileIo.h"
#include "appcommon/XmlFile.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {
namespace {

using app::CXmlFile;
using app::CXmlNode;
using app::CXmlWriteNode;

using namespace detail;

void WriteField(CXmlWriteNode& node, const PROGRAMFIELD& field, const CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: node.SetString(field.Tag, program.*field.Text); break;
    case EKind::kByte: node.SetInt(field.Tag, program.*field.Byte); break;
    case EKind::kFlag: node.SetBool(field.Tag, program.*field.Byte != 0, app::kBoolYesNo); break;
    case EKind::kWord: node.SetInt(field.Tag, program.*field.Word); break;
    case EKind::kFloat: node.SetFloat(field.Tag, program.*field.Number, kFloatDecimals); break;
  }
}

void BuildDocument(CXmlFile& file, const CProgramContainer& programs) {
  CXmlWriteNode root = file.CreateRoot(kRootTag);
  for (int p = 0; p < programs.GetCount(); ++p) {
    const CProgram* program = programs.GetAt(p);
    if (!program) continue;
    CXmlWriteNode node = root.AddChild(kProgramTag, p + 1);
    for (const PROGRAMFIELD& field : kProgramFields) WriteField(node, field, *program);
    CXmlWriteNode steps = node.AddChild(kStepsTag, -1);
    const bool fast = program->Number == kFastProgram;
    for (int s = 0; s < program->Steps.GetCount(); ++s) {
      const STEPDATA& step = *program->Steps.GetAt(s);
      steps.SetFormattedText(kStepTag, kStepTextCapacity, [&](char* out) { return FormatStepTo(out, step, fast); });
    }
  }
}

}  // namespace

bool CXmlDocData::LoadOrSave(bool save, const std::string& path) {
  return save ? WritePrograms(path) : ReadPrograms(path);
}

bool CXmlDocData::ReadPrograms(const std::string& path) {
  std::string text;
  if (!app::ReadWholeFile(path, text)) return false;
  // The writer's own form, by far the usual one, is read without a tree.
  CProgramContainer programs;
  if (!ReadTlanPlain(text, programs)) {
    programs.RemoveAll();
    if (!ReadTlanTree(std::move(text), programs)) return false;
  }
  std::size_t dropped = 0;
  for (int i = 0; i < programs.GetCount(); ++i) dropped += programs.GetAt(i)->DropNonXmlText();
  m_DroppedCharacters = dropped;
  m_Programs.Swap(programs);
  return true;
}

bool CXmlDocData::WritePrograms(const std::string& path) {
  CXmlFile file(path);
  BuildDocument(file, m_Programs);
  return file.Save();
}

std::string CXmlDocData::ToText() const {
  CXmlFile file(std::string{});
  BuildDocument(file, m_Programs);
  return file.ToText();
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
      for (int s = 0; s < kFastStepCount; ++s) program->Steps.Add(std::make_unique<STEPDATA>());
      program->Steps.Fast = 1;
    } else {
      program->Mode = u"NCC";
    }
    programs.Add(std::move(program));
  }
  m_Programs.Swap(programs);
}

int CXmlDocData::GetNspStepCount() const {
  int total = 0;
  for (int p = 0; p < kFastProgram - 1; ++p)
    if (const CProgram* program = m_Programs.GetAt(p)) total += program->Steps.GetCount();
  return total;
}

}  // namespace vek::trellan
