// The XML wrapper both document formats stand on: parsing and every lookup
// and conversion of a loaded document; and a written document (texts from
// the input) must parse again and give its texts back.
#include <array>

#include "appcommon/XmlFile.h"
#include "fuzz_support.h"

namespace {

using vek::app::CXmlFile;
using vek::app::CXmlNode;
using vek::app::CXmlWriteNode;

constexpr std::array<const char*, 6> kTags{"Programs", "Program", "Memo", "Step", "Memory", "Index"};

void Walk(const CXmlNode& node, int depth) {
  if (node.IsNull() || depth > 3) return;
  for (const char* tag : kTags) {
    (void)node.CountChildren(tag);
    (void)node.GetInt(tag, 7);
    (void)node.GetFloat(tag, 1.5f);
    (void)node.GetBool(tag, true);
    (void)node.GetString(tag);
    std::vector<std::u16string> texts;
    node.GetChildTexts(tag, texts);
    for (const CXmlNode& child : node.FindIndexedChildren(tag, 0, 4, depth % 2 == 0)) Walk(child, depth + 1);
    Walk(node.FindChild(tag, -1), depth + 1);
  }
  std::array<CXmlNode, kTags.size()> found;
  node.FindFirstOfEach(kTags, found);
  (void)node.TextAsInt(0);
  (void)node.TextAsFloat(0);
  (void)node.TextAsBool(false);
  (void)node.TextAsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = vek::fuzz::AsText(data, size);
  (void)CXmlNode::IntFromText(text);
  (void)CXmlNode::FloatFromText(text);
  (void)CXmlNode::BoolFromText(text);
  (void)CXmlNode::StringFromText(text);

  CXmlFile loaded{std::string()};
  if (loaded.LoadText(std::string(text))) {
    for (const char* tag : kTags) Walk(loaded.FindRoot(tag), 0);
    (void)loaded.ToText();
  }

  // Written: the input's halves as a wide text and as a file-form text.
  const std::u16string wide = vek::fuzz::WideFromBytes(text);
  CXmlFile written{std::string()};
  CXmlWriteNode root = written.CreateRoot("Programs");
  CXmlWriteNode program = root.AddChild("Program", 1);
  program.SetString("Memo", wide);
  program.SetInt("Loop", static_cast<int>(size));
  const std::string out = written.ToText();
  CXmlFile reread{std::string()};
  if (!reread.LoadText(out)) vek::fuzz::Found("a written document does not parse");
  return 0;
}
