#include "trellan/XmlDocData.h"

#include <array>
#include <memory>

#include "appcommon/XmlFile.h"
#include "trellan/StepText.h"

namespace vek::trellan {
namespace {

using app::CXmlFile;
using app::CXmlNode;

enum class EKind { kText, kByte, kFlag, kWord, kFloat };

// The values of a Program element in the order they are written, with the
// reader's default for a missing element.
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

constexpr std::array<PROGRAMFIELD, 10> kProgramFields{{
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

constexpr int kFloatDecimals = 4;
constexpr const char* kRootTag = "Programs";
constexpr const char* kProgramTag = "Program";
constexpr const char* kStepsTag = "Steps";
constexpr const char* kStepTag = "Step";

void WriteField(CXmlNode& node, const PROGRAMFIELD& field, const CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: node.SetString(field.Tag, program.*field.Text); break;
    case EKind::kByte: node.SetInt(field.Tag, program.*field.Byte); break;
    case EKind::kFlag: node.SetBool(field.Tag, program.*field.Byte != 0, app::kBoolYesNo); break;
    case EKind::kWord: node.SetInt(field.Tag, program.*field.Word); break;
    case EKind::kFloat: node.SetFloat(field.Tag, program.*field.Number, kFloatDecimals); break;
  }
}

void ReadField(const CXmlNode& element, const PROGRAMFIELD& field, CProgram& program) {
  switch (field.Kind) {
    case EKind::kText: program.*field.Text = element.TextAsString(); break;
    case EKind::kByte:
      program.*field.Byte = static_cast<std::uint8_t>(element.TextAsInt(field.IntDefault));
      break;
    case EKind::kFlag: program.*field.Byte = element.TextAsBool(false) ? 1 : 0; break;
    case EKind::kWord:
      program.*field.Word = static_cast<std::uint16_t>(element.TextAsInt(field.IntDefault));
      break;
    case EKind::kFloat: program.*field.Number = element.TextAsFloat(field.FloatDefault); break;
  }
}

std::unique_ptr<CProgram> ReadProgram(const CXmlNode& node, int number) {
  auto program = std::make_unique<CProgram>();
  program->Number = number;
  std::array<const char*, kProgramFields.size() + 1> tags;
  for (std::size_t i = 0; i < kProgramFields.size(); ++i) tags[i] = kProgramFields[i].Tag;
  tags.back() = kStepsTag;
  std::array<CXmlNode, tags.size()> found;
  node.FindFirstOfEach(tags, found);
  for (std::size_t i = 0; i < kProgramFields.size(); ++i)
    ReadField(found[i], kProgramFields[i], *program);
  const bool fast = number == kFastProgram;
  found.back().ForEachChildText(kStepTag, [&](std::string_view text) {
    program->Steps.Add(std::make_unique<STEPDATA>(ScanStep(text, fast)));
  });
  return program;
}

void BuildDocument(CXmlFile& file, const CProgramContainer& programs) {
  CXmlNode root = file.CreateRoot(kRootTag);
  std::array<char, kStepTextCapacity> buffer;
  for (int p = 0; p < programs.GetCount(); ++p) {
    const CProgram* program = programs.GetAt(p);
    if (!program) continue;
    CXmlNode node = root.AddChild(kProgramTag, p + 1);
    for (const PROGRAMFIELD& field : kProgramFields) WriteField(node, field, *program);
    CXmlNode steps = node.AddChild(kStepsTag, -1);
    const bool fast = program->Number == kFastProgram;
    for (int s = 0; s < program->Steps.GetCount(); ++s) {
      char* end = FormatStepTo(buffer.data(), *program->Steps.GetAt(s), fast);
      steps.SetText(kStepTag, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
    }
  }
}

}  // namespace

bool CXmlDocData::LoadOrSave(bool save, const std::string& path) {
  return save ? WritePrograms(path) : ReadPrograms(path);
}

bool CXmlDocData::ReadPrograms(const std::string& path) {
  CXmlFile file(path);
  if (!file.Load()) return false;
  const CXmlNode root = file.FindRoot(kRootTag);
  if (root.IsNull()) return false;
  const std::vector<CXmlNode> nodes = root.FindIndexedChildren(kProgramTag, 1, kProgramCount, false);
  CProgramContainer programs;
  for (int n = 1; n <= kProgramCount; ++n) {
    const CXmlNode& node = nodes[static_cast<std::size_t>(n - 1)];
    if (node.IsNull()) return false;
    programs.Add(ReadProgram(node, n));
  }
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
