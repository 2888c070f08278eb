#include "appcommon/XmlFile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "appcommon/FileIo.h"
#include "appcommon/NumberText.h"

namespace vek::app {
namespace {

// Character data that is only white space is kept when it is an element's
// whole text (a memo of blanks). An element's leading text is kept as the
// element's own value (half the nodes to walk); CXmlNode::ElementText reads
// both forms.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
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

}  // namespace

CXmlFile::CXmlFile(std::string path) : m_Path(std::move(path)) {}

CXmlFile::~CXmlFile() = default;

bool CXmlFile::Load() {
  m_Writing = false;
  m_Output.clear();
  m_Open.clear();
  m_Document.reset();
  m_Buffer.clear();
  if (!ReadWholeFile(m_Path, m_Buffer)) return false;
  const pugi::xml_parse_result result =
      m_Document.load_buffer_inplace(m_Buffer.data(), m_Buffer.size(), kParseOptions);
  if (!result) {
    m_Document.reset();
    return false;
  }
  return true;
}

std::string CXmlFile::ToText() const {
  std::string bytes;
  if (m_Writing) {
    bytes.reserve(m_Output.size() + 16 * m_Open.size());
    bytes = m_Output;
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
    return ReplaceFileContents(m_Path, m_Output);
  }
  return ReplaceFileContents(m_Path, ToText());
}

CXmlNode CXmlFile::FindRoot(const char* tag) {
  pugi::xml_node found;
  CXmlNode::ForEachDescendant(m_Document, [&](pugi::xml_node node) {
    if (!CXmlNode::HasTag(node, tag)) return true;
    found = node;
    return false;
  });
  return CXmlNode(found, found ? this : nullptr);
}

CXmlNode CXmlFile::CreateRoot(const char* tag) {
  m_Document.reset();
  m_Buffer.clear();
  m_Writing = true;
  m_Output.clear();
  m_Output.reserve(1u << 16);
  m_Open.clear();
  m_LastId = 0;
  return CXmlNode(this, WriteChild(0, tag, -1));
}

// Closes the elements opened after element id; id 0 closes them all.
bool CXmlFile::CloseAfter(std::uint32_t id) {
  std::size_t keep = 0;
  if (id != 0) {
    keep = m_Open.size();
    while (keep > 0 && m_Open[keep - 1].Id != id) --keep;
    if (keep == 0) return false;  // closed already
  }
  while (m_Open.size() > keep) {
    m_Output.append("</");
    m_Output.append(m_Open.back().Tag);
    m_Output.push_back('>');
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
  m_Output.push_back('<');
  m_Output.append(tag);
  if (index >= 0) {
    m_Output.append(" Index=\"");
    AppendDecimal(m_Output, index);
    m_Output.push_back('"');
  }
  m_Output.push_back('>');
  m_Open.push_back({++m_LastId, tag});
  return m_LastId;
}

void CXmlFile::WriteValue(std::uint32_t parent, const char* tag, std::string_view text) {
  if (!CloseAfter(parent)) return;
  const std::size_t tagLength = std::strlen(tag);
  // Most values (all numbers) need no references: one piece, one append.
  char piece[256];
  const std::size_t length = 2 * tagLength + text.size() + 5;
  bool plain = length <= sizeof piece;
  for (std::size_t i = 0; plain && i < text.size(); ++i)
    plain = !NeedsEscape(static_cast<unsigned char>(text[i]));
  if (plain) {
    char* out = piece;
    *out++ = '<';
    out = std::copy_n(tag, tagLength, out);
    *out++ = '>';
    out = std::copy(text.begin(), text.end(), out);
    *out++ = '<';
    *out++ = '/';
    out = std::copy_n(tag, tagLength, out);
    *out++ = '>';
    m_Output.append(piece, length);
    return;
  }
  m_Output.append("<").append(tag, tagLength).append(">");
  AppendEscaped(m_Output, text);
  m_Output.append("</").append(tag, tagLength).append(">");
}

}  // namespace vek::app
