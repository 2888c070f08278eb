#include "appcommon/XmlFile.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#include "appcommon/FileIo.h"
#include "text/number_text.h"

namespace vek::app {
using namespace vek::text;
namespace {

// Character data that is only white space is kept when it is an element's
// whole text (a memo of blanks). An element's leading text is kept as the
// element's own value (half the nodes to walk); CXmlNode::ElementText reads
// both forms.
// Fragment mode keeps text beside the root as nodes, so that the check after
// parsing can refuse it.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata | pugi::parse_fragment;
constexpr unsigned kFormatOptions =
    pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags;

class CStringWriter : public pugi::xml_writer {
 public:
  explicit CStringWriter(std::string& out) : m_Out(out) {}
  void write(const void* data, std::size_t size) override {
    m_Out.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& m_Out;
};

// Characters that character data carries as references: the markup
// characters and the control characters other than tab, LF and CR.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = c != '\t' && c != '\n' && c != '\r';
  table['&'] = table['<'] = table['>'] = true;
  return table;
}();

constexpr bool NeedsEscape(unsigned char c) { return kNeedsEscape[c]; }

// Character data as XML text; a NUL, which XML cannot carry, is left out.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case 0: break;
      default:
        out.append("&#");
        AppendDecimal(out, c);
        out.push_back(';');
        break;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// Bytes of a word below the blank, or equal to one of the markup characters
// (high bit of the byte set; a byte may be flagged wrongly only when an
// earlier one is flagged rightly, so a zero result is exact). Tab, LF and CR
// are flagged too; the exact test sorts them out.
std::uint64_t MarkupBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((word - kOnes * 0x20) & ~word & kHigh) | zeroIn(word ^ (kOnes * '&')) |
         zeroIn(word ^ (kOnes * '<')) | zeroIn(word ^ (kOnes * '>'));
}

// Copies short texts (tags, numbers) eight bytes at a time, the last piece
// overlapping the one before; true when the text holds a character that
// needs a reference.
bool CopyText(char*& to, std::string_view text) {
  char* const out = to;
  const char* const from = text.data();
  const std::size_t size = text.size();
  to = out + size;
  if (size >= 8) {
    std::uint64_t markup = 0;
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, from + i, 8);
      markup |= MarkupBytes(word);
      std::memcpy(out + i, &word, 8);
    }
    std::memcpy(&word, from + size - 8, 8);
    std::memcpy(out + size - 8, &word, 8);
    return (markup | MarkupBytes(word)) != 0;
  }
  if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
    return MarkupBytes(head | static_cast<std::uint64_t>(tail) << 32) != 0;
  }
  bool markup = false;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = from[i];
    markup = markup || NeedsEscape(static_cast<unsigned char>(from[i]));
  }
  return markup;
}

}  // namespace

CXmlFile::CXmlFile(std::string path) : m_Path(std::move(path)) {}

CXmlFile::~CXmlFile() = default;

namespace {

// pugixml lets text and further elements stand beside the root; a conforming
// parser refuses such a file, and so do we.
bool HasOneRootAndNoText(const pugi::xml_document& document) {
  int elements = 0;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_cdata:
        return false;
      case pugi::node_pcdata:
        for (const char* p = node.value(); *p; ++p)
          if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
        break;
      default:  // declaration, comments, processing instructions, doctype
        break;
    }
  }
  return elements == 1;
}

}  // namespace

void CXmlFile::Reset() {
  m_Document.reset();
  m_Buffer.clear();
  m_Writing = false;
  m_Output.clear();
  m_Used = 0;
  m_Open.clear();
  m_LastId = 0;
}

bool CXmlFile::Load() {
  Reset();
  std::string text;
  if (!ReadWholeFile(m_Path, text)) return false;
  return LoadText(std::move(text));
}

bool CXmlFile::LoadText(std::string text) {
  Reset();
  m_Buffer = std::move(text);
  const pugi::xml_parse_result result =
      m_Document.load_buffer_inplace(m_Buffer.data(), m_Buffer.size(), kParseOptions);
  if (!result || !HasOneRootAndNoText(m_Document)) {
    m_Document.reset();
    return false;
  }
  return true;
}

std::string CXmlFile::ToText() const {
  std::string bytes;
  if (m_Writing) {
    bytes.reserve(m_Used + 16 * m_Open.size());
    bytes.assign(m_Output.data(), m_Used);
    for (auto it = m_Open.rbegin(); it != m_Open.rend(); ++it) {
      bytes.append("</");
      bytes.append(it->Tag);
      bytes.push_back('>');
    }
    return bytes;
  }
  CStringWriter writer(bytes);
  m_Document.save(writer, "", kFormatOptions, pugi::encoding_utf8);
  return bytes;
}

bool CXmlFile::Save() {
  if (m_Writing) {
    CloseAfter(0);
    return ReplaceFileContents(m_Path, std::string_view(m_Output.data(), m_Used));
  }
  return ReplaceFileContents(m_Path, ToText());
}

CXmlNode CXmlFile::FindRoot(const char* tag) {
  const pugi::xml_node found = CXmlNode(m_Document, this).FirstDescendant(tag);
  return CXmlNode(found, found ? this : nullptr);
}

CXmlNode CXmlFile::CreateRoot(const char* tag) {
  Reset();
  m_Writing = true;
  m_Output.resize(1u << 16);
  return CXmlNode(this, WriteChild(0, tag, -1));
}

char* CXmlFile::Room(std::size_t size) {
  if (m_Output.size() - m_Used < size)
    m_Output.resize(std::max(m_Output.size() * 2, m_Used + size));
  return m_Output.data() + m_Used;
}

void CXmlFile::Put(std::string_view text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  m_Used += text.size();
}

// Closes the elements opened after element id; id 0 closes them all.
bool CXmlFile::CloseAfter(std::uint32_t id) {
  std::size_t keep = 0;
  if (id != 0) {
    keep = m_Open.size();
    if (keep > 0 && m_Open[keep - 1].Id == id) return true;  // the usual case
    while (keep > 0 && m_Open[keep - 1].Id != id) --keep;
    if (keep == 0) return false;  // closed already
  }
  while (m_Open.size() > keep) {
    Put("</");
    Put(m_Open.back().Tag);
    Put(">");
    m_Open.pop_back();
  }
  return true;
}

std::uint32_t CXmlFile::WriteChild(std::uint32_t parent, const char* tag, int index) {
  if (parent == 0) {
    if (m_LastId != 0) return 0;  // one document element
  } else if (!CloseAfter(parent)) {
    return 0;
  }
  Put("<");
  Put(tag);
  if (index >= 0) {
    Put(" Index=\"");
    char* digits = Room(24);
    m_Used += static_cast<std::size_t>(FormatDecimalTo(digits, index) - digits);
    Put("\"");
  }
  Put(">");
  m_Open.push_back({++m_LastId, tag});
  return m_LastId;
}

void CXmlFile::WriteValue(std::uint32_t parent, const char* tag, std::string_view text) {
  if (!CloseAfter(parent)) return;
  const std::string_view name(tag);
  const std::size_t used = m_Used;
  char* const start = Room(2 * name.size() + text.size() + 5);
  char* out = start;
  *out++ = '<';
  CopyText(out, name);
  *out++ = '>';
  if (CopyText(out, text)) {
    // Most values (all numbers) need no references; this one does.
    std::string escaped;
    AppendEscaped(escaped, text);
    m_Used = used;
    out = Room(2 * name.size() + escaped.size() + 5);
    *out++ = '<';
    CopyText(out, name);
    *out++ = '>';
    out = std::copy(escaped.begin(), escaped.end(), out);
  }
  *out++ = '<';
  *out++ = '/';
  CopyText(out, name);
  *out++ = '>';
  m_Used = static_cast<std::size_t>(out - m_Output.data());
}

void CXmlFile::WriteFormattedValue(std::uint32_t parent, const char* tag, std::size_t capacity,
                                   CXmlNode::TEXTFORMAT format, const void* context) {
  if (!CloseAfter(parent)) return;
  const std::string_view name(tag);
  char* out = Room(2 * name.size() + capacity + 5);
  *out++ = '<';
  CopyText(out, name);
  *out++ = '>';
  [[maybe_unused]] const char* const text = out;
  out = format(out, context);
  assert(std::none_of(text, static_cast<const char*>(out),
                      [](char c) { return NeedsEscape(static_cast<unsigned char>(c)); }));
  *out++ = '<';
  *out++ = '/';
  CopyText(out, name);
  *out++ = '>';
  m_Used = static_cast<std::size_t>(out - m_Output.data());
}

}  // namespace vek::app
