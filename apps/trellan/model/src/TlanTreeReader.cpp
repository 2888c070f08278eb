#include <array>
#include <memory>
#include <utility>

#include "ProgramFields.h"
#include "appcommon/XmlFile.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {
namespace {

using app::CXmlFile;
using app::CXmlNode;
using namespace detail;

std::unique_ptr<CProgram> ReadProgram(const CXmlNode& node, int number) {
  auto program = std::make_unique<CProgram>();
  program->Number = number;
  std::array<const char*, kProgramFields.size() + 1> tags;
  for (std::size_t i = 0; i < kProgramFields.size(); ++i) tags[i] = kProgramFields[i].Tag;
  tags.back() = kStepsTag;
  std::array<CXmlNode, tags.size()> found;
  node.FindFirstOfEach(tags, found);
  std::string scratch;
  for (std::size_t i = 0; i < kProgramFields.size(); ++i) {
    if (found[i].IsNull())
      ReadFieldDefault(kProgramFields[i], *program);
    else
      ReadFieldText(kProgramFields[i], CXmlNode::ElementText(found[i].Element(), scratch), *program);
  }
  const bool fast = number == kFastProgram;
  found.back().ForEachChildText(kStepTag, [&](std::string_view text) {
    program->Steps.Add(std::make_unique<STEPDATA>(ScanStep(text, fast)));
  });
  return program;
}

}  // namespace

bool ReadTlanTree(std::string text, CProgramContainer& programs) {
  CXmlFile file{std::string()};
  if (!file.LoadText(std::move(text))) return false;
  const CXmlNode root = file.FindRoot(kRootTag);
  if (root.IsNull()) return false;
  const std::vector<CXmlNode> nodes = root.FindIndexedChildren(kProgramTag, 1, kProgramCount, false);
  for (int n = 1; n <= kProgramCount; ++n) {
    const CXmlNode& node = nodes[static_cast<std::size_t>(n - 1)];
    if (node.IsNull()) return false;
    programs.Add(ReadProgram(node, n));
  }
  return true;
}

}  // namespace vek::trellan
