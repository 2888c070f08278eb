/*
 * Turns a Memories document into store-memory records and back. Reading and writing go by the same
 * constant tables, which pair a tag with the member it stands for, so a row added there works in
 * both directions. ReadFile fills a new container and swaps it in at the end, so a document that
 * cannot be read leaves the memories held as they were. BuildDocument gives each record its
 * position as index, and ReadFile puts it back at that position.
 */
#include "cobbet/XmlDocData.h"

#include <array>
#include <cstdint>
#include <memory>

#include "appcommon/XmlFile.h"

namespace vek::cobbet {
namespace {

using app::CXmlFile;
using app::CXmlNode;
using app::CXmlWriteNode;

// CountTime and Response are both int in the record but differ in the document, one a yes/no word
// and the other a number, hence a kind for each.
enum class EKind { kText, kFloat, kCountTime, kResponse };

// The values of a Memory element in the order they are written.
struct MEMORYFIELD {
  const char* Tag;
  EKind Kind;
  std::u16string STOREMEM::*Text;
  float STOREMEM::*Number;
  int STOREMEM::*Integer;
  int Decimals;
};

constexpr std::array<MEMORYFIELD, 20> kMemoryFields{{
    {"Memo", EKind::kText, &STOREMEM::Memo, nullptr, nullptr, 0},
    {"Mode", EKind::kText, &STOREMEM::Mode, nullptr, nullptr, 0},
    {"Vrange", EKind::kText, &STOREMEM::Vrange, nullptr, nullptr, 0},
    {"Crange", EKind::kText, &STOREMEM::Crange, nullptr, nullptr, 0},
    {"Curr", EKind::kFloat, nullptr, &STOREMEM::Curr, nullptr, 4},
    {"CurrProtect", EKind::kFloat, nullptr, &STOREMEM::CurrProtect, nullptr, 4},
    {"CurrProtectAction", EKind::kText, &STOREMEM::CurrProtectAction, nullptr, nullptr, 0},
    {"Pow", EKind::kFloat, nullptr, &STOREMEM::Pow, nullptr, 4},
    {"PowProtect", EKind::kFloat, nullptr, &STOREMEM::PowProtect, nullptr, 4},
    {"PowProtectAction", EKind::kText, &STOREMEM::PowProtectAction, nullptr, nullptr, 0},
    {"Volt", EKind::kFloat, nullptr, &STOREMEM::Volt, nullptr, 4},
    {"VoltProtect", EKind::kFloat, nullptr, &STOREMEM::VoltProtect, nullptr, 4},
    {"Cond", EKind::kFloat, nullptr, &STOREMEM::Cond, nullptr, 6},
    {"SoftStartTime", EKind::kFloat, nullptr, &STOREMEM::SoftStartTime, nullptr, 4},
    {"CountTime", EKind::kCountTime, nullptr, nullptr, &STOREMEM::CountTime, 0},
    {"Response", EKind::kResponse, nullptr, nullptr, &STOREMEM::Response, 0},
    {"SlewRate", EKind::kFloat, nullptr, &STOREMEM::SlewRate, nullptr, 4},
    {"PulseFreq", EKind::kFloat, nullptr, &STOREMEM::PulseFreq, nullptr, 4},
    {"PulseDuty", EKind::kFloat, nullptr, &STOREMEM::PulseDuty, nullptr, 4},
    {"InputTime", EKind::kFloat, nullptr, &STOREMEM::InputTime, nullptr, 4},
}};

// A preset block's values in file order (LOW, MEDium, HIGH of each quantity).
struct PRESETFIELD {
  const char* Tag;
  float STOREPRESET::*Number;
  int Decimals;
};

constexpr std::array<PRESETFIELD, 12> kPresetFields{{
    {"Curr_L", &STOREPRESET::Curr_L, 4}, {"Curr_M", &STOREPRESET::Curr_M, 4},
    {"Curr_H", &STOREPRESET::Curr_H, 4}, {"Pow_L", &STOREPRESET::Pow_L, 4},
    {"Pow_M", &STOREPRESET::Pow_M, 4},   {"Pow_H", &STOREPRESET::Pow_H, 4},
    {"Cond_L", &STOREPRESET::Cond_L, 6}, {"Cond_M", &STOREPRESET::Cond_M, 6},
    {"Cond_H", &STOREPRESET::Cond_H, 6}, {"Volt_L", &STOREPRESET::Volt_L, 4},
    {"Volt_M", &STOREPRESET::Volt_M, 4}, {"Volt_H", &STOREPRESET::Volt_H, 4},
}};

struct PRESETBLOCK {
  const char* Tag;
  STOREPRESET STOREMEM::*Block;
};

constexpr std::array<PRESETBLOCK, 3> kPresetBlocks{{
    {"AMem", &STOREMEM::A}, {"BMem", &STOREMEM::B}, {"CMem", &STOREMEM::C},
}};

constexpr const char* kRootTag = "Memories";
constexpr const char* kMemoryTag = "Memory";

// N may be larger than the table, and the entries past its end stay null for the caller to set; a
// smaller N would write past the array.
template <std::size_t N, class Table>
std::array<const char*, N> TagsOf(const Table& table) {
  std::array<const char*, N> tags{};
  for (std::size_t i = 0; i < table.size(); ++i) tags[i] = table[i].Tag;
  return tags;
}

void WriteMemory(CXmlWriteNode& node, const STOREMEM& memory) {
  for (const MEMORYFIELD& field : kMemoryFields) {
    switch (field.Kind) {
      case EKind::kText: node.SetString(field.Tag, memory.*field.Text); break;
      case EKind::kFloat: node.SetFloat(field.Tag, memory.*field.Number, field.Decimals); break;
      case EKind::kCountTime:
        // A number other than 0 is written as yes and read back as 1, so 5 comes back as 1.
        node.SetBool(field.Tag, memory.*field.Integer != 0, app::kBoolYesNo);
        break;
      case EKind::kResponse:
        // Narrowed to 16 bits here and in ReadMemory, so 70000 is written as 4464; values from
        // -32768 to 32767 pass unchanged.
        node.SetInt(field.Tag, static_cast<std::int16_t>(memory.*field.Integer));
        break;
    }
  }
  for (const PRESETBLOCK& block : kPresetBlocks) {
    CXmlWriteNode preset = node.AddChild(block.Tag, -1);
    for (const PRESETFIELD& field : kPresetFields)
      preset.SetFloat(field.Tag, memory.*block.Block.*field.Number, field.Decimals);
  }
}

// Fills a record from its Memory element; a null element reads as all
// elements absent (numbers 0, texts empty).
void ReadMemory(const CXmlNode& node, STOREMEM& memory) {
  constexpr std::size_t kFields = kMemoryFields.size();
  // One search finds fields and blocks together: entries 0 to 19 are the fields, 20 to 22 the
  // blocks AMem, BMem and CMem. The results in found have the same order.
  std::array<const char*, kFields + kPresetBlocks.size()> tags = TagsOf<kFields + kPresetBlocks.size()>(kMemoryFields);
  for (std::size_t i = 0; i < kPresetBlocks.size(); ++i) tags[kFields + i] = kPresetBlocks[i].Tag;
  std::array<CXmlNode, tags.size()> found;
  node.FindFirstOfEach(tags, found);
  for (std::size_t i = 0; i < kFields; ++i) {
    const MEMORYFIELD& field = kMemoryFields[i];
    const CXmlNode& element = found[i];
    switch (field.Kind) {
      case EKind::kText: memory.*field.Text = element.TextAsString(); break;
      case EKind::kFloat: memory.*field.Number = element.TextAsFloat(0.0f); break;
      case EKind::kCountTime: memory.*field.Integer = element.TextAsBool(false) ? 1 : 0; break;
      case EKind::kResponse:
        memory.*field.Integer = static_cast<std::int16_t>(element.TextAsInt(0));
        break;
    }
  }
  const auto presetTags = TagsOf<kPresetFields.size()>(kPresetFields);
  std::array<CXmlNode, kPresetFields.size()> values;
  for (std::size_t b = 0; b < kPresetBlocks.size(); ++b) {
    found[kFields + b].FindFirstOfEach(presetTags, values);
    STOREPRESET& preset = memory.*kPresetBlocks[b].Block;
    for (std::size_t i = 0; i < kPresetFields.size(); ++i)
      preset.*kPresetFields[i].Number = values[i].TextAsFloat(0.0f);
  }
}

}  // namespace

bool CXmlDocData::ReadFile(const std::string& path) {
  CXmlFile file(path);
  if (!file.Load()) {
    m_Reason = file.GetError();
    return false;
  }
  const CXmlNode root = file.FindRoot(kRootTag);
  if (root.IsNull()) {
    m_Reason = u"It is not a setup-memory document (it has no Memories element).";
    return false;
  }
  m_Reason.clear();
  // As many memories are read as are held now, or kMemoryCount when none is; with 3 held,
  // positions 0 to 2 are filled.
  const int count = m_Memories.GetCount() > 0 ? m_Memories.GetCount() : kMemoryCount;
  // Memory elements without an Index are passed over.
  const std::vector<CXmlNode> nodes = root.FindIndexedChildren(kMemoryTag, 0, count, true);
  CStoreMemContainer memories;
  std::size_t dropped = 0;
  // A position the document lacks still gets a record, with zeros and empty texts, so the later
  // records keep their numbers.
  for (int i = 0; i < count; ++i) {
    auto memory = std::make_unique<STOREMEM>();
    ReadMemory(nodes[static_cast<std::size_t>(i)], *memory);
    dropped += DropNonXmlText(*memory);
    memories.Add(std::move(memory));
  }
  // The count and the records are set together, after the loop, so an exception while reading
  // changes neither.
  m_DroppedCharacters = dropped;
  m_Memories.Swap(memories);
  return true;
}

void CXmlDocData::BuildDocument(CXmlFile& file) const {
  CXmlWriteNode root = file.CreateRoot(kRootTag);
  for (int i = 0; i < m_Memories.GetCount(); ++i) {
    const STOREMEM* memory = m_Memories.GetAt(i);
    // An empty position is passed over but still counts: with 0 and 2 filled, the indexes written
    // are 0 and 2.
    if (!memory) continue;
    CXmlWriteNode node = root.AddChild(kMemoryTag, i);
    WriteMemory(node, *memory);
  }
}

// Gives kMemoryCount default records whatever was held before, and so also sets how many a later
// ReadFile reads.
void CXmlDocData::ResetMemories() {
  CStoreMemContainer memories;
  for (int i = 0; i < kMemoryCount; ++i) memories.Add(std::make_unique<STOREMEM>());
  m_Memories.Swap(memories);
}

}  // namespace vek::cobbet
