/*
 * Fills a program container from a parsed XML tree, looking fields up by tag rather than by
 * position. The root and a Program node for each number from 1 to kProgramCount have to be there,
 * or the read fails with a reason in the notes. A missing field takes its default instead, and a
 * step whose value can't be read is kept and noted. Programs are added as they are read, so a
 * failure part way leaves the earlier ones in the container.
 */
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "ProgramFields.h"
#include "appcommon/WideText.h"
#include "appcommon/XmlFile.h"
#include "trellan/StepText.h"
#include "trellan/TlanReader.h"

namespace vek::trellan {
namespace {

using app::CXmlFile;
using app::CXmlNode;
using namespace detail;

std::unique_ptr<CProgram> ReadProgram(const CXmlNode& node, int number, std::vector<STEPPLACE>* unreadable) {
  auto program = std::make_unique<CProgram>();
  program->Number = number;
  std::array<const char*, kProgramFields.size() + 1> tags;
  for (std::size_t i = 0; i < kProgramFields.size(); ++i) tags[i] = kProgramFields[i].Tag;
  // The steps tag takes the slot after the last field, so one search finds everything and
  // found.back() is the Steps node.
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
    bool valueRead = true;
    program->Steps.Add(std::make_unique<STEPDATA>(ScanStep(text, fast, &valueRead)));
    // The step is already added, so the count is its number from 1.
    if (!valueRead && unreadable) unreadable->push_back({number, program->Steps.GetCount()});
  });
  return program;
}

}  // namespace

bool ReadTlanTree(std::string text, CProgramContainer& programs, TLANREADNOTES* notes) {
  auto fail = [&](std::u16string reason) {
    if (notes) notes->Reason = std::move(reason);
    return false;
  };
  CXmlFile file{std::string()};
  if (!file.LoadText(std::move(text))) return fail(file.GetError());
  const CXmlNode root = file.FindRoot(kRootTag);
  if (root.IsNull()) return fail(u"It is not a sequence document (it has no Programs element).");
  const std::vector<CXmlNode> nodes = root.FindIndexedChildren(kProgramTag, 1, kProgramCount, false);
  for (int n = 1; n <= kProgramCount; ++n) {
    // The nodes start at Index 1, so program n sits at n - 1.
    const CXmlNode& node = nodes[static_cast<std::size_t>(n - 1)];
    if (node.IsNull())
      return fail(u"It is not a sequence document: it has no Program element with Index " +
                  app::FromUtf8(std::to_string(n)) + u".");
    programs.Add(ReadProgram(node, n, notes ? &notes->UnreadableSteps : nullptr));
  }
  return true;
}

}  // namespace vek::trellan
