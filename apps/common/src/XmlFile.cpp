#include "appcommon/XmlFile.h"

#include <utility>

#include "appcommon/FileIo.h"
#include "appcommon/FileReason.h"
#include "appcommon/XmlText.h"
#include "sys/read_whole_file.h"

namespace vek::app {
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
  explicit CStringWriter(std::string& out) : out_(out) {}
  void write(const void* data, std::size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

}  // namespace

CXmlFile::CXmlFile(std::string path) : path_(std::move(path)) {}

CXmlFile::~CXmlFile() = default;

namespace {

// pugixml lets text and further elements stand beside the root; a conforming
// parser refuses such a file, and so do we. The offending node, or null when
// there is none; the document itself when it has no element.
pugi::xml_node TextOrSecondRoot(const pugi::xml_document& document) {
  int elements = 0;
  for (pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        if (++elements > 1) return node;
        break;
      case pugi::node_cdata:
        return node;
      case pugi::node_pcdata:
        for (const char* p = node.value(); *p; ++p)
          if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return node;
        break;
      default:  // declaration, comments, processing instructions, doctype
        break;
    }
  }
  if (elements == 1) return pugi::xml_node();
  return document;
}

}  // namespace

void CXmlFile::Reset() {
  document_.reset();
  buffer_.clear();
  writer_.reset();
  error_.clear();
}

bool CXmlFile::Load() {
  Reset();
  std::string text;
  if (const int error = sys::ReadWholeFile(path_, text)) {
    error_ = SystemErrorReason(error);
    return false;
  }
  return LoadText(std::move(text));
}

bool CXmlFile::LoadText(std::string text) {
  Reset();
  buffer_ = std::move(text);
  // The parser would cut a text at a reference to U+0000 and pass bytes that
  // are not UTF-8 on to become U+FFFD: such a file is refused, not loaded
  // changed.
  std::size_t offset = 0;
  std::string what;
  if (FindUnreadableText(buffer_, offset, what)) {
    error_ = XmlErrorReason(buffer_, static_cast<std::ptrdiff_t>(offset), what);
    buffer_.clear();
    return false;
  }
  const pugi::xml_parse_result result =
      document_.load_buffer_inplace(buffer_.data(), buffer_.size(), kParseOptions);
  if (!result) {
    // An empty file parses in fragment mode; it has no element, below.
    error_ = XmlErrorReason(buffer_, result.offset, result.description());
  } else if (const pugi::xml_node wrong = TextOrSecondRoot(document_)) {
    error_ = wrong == document_
                 ? XmlErrorReason(buffer_, static_cast<std::ptrdiff_t>(buffer_.size()), "no element")
                 : XmlErrorReason(buffer_, wrong.offset_debug(), "text or a second element outside the root element");
  } else {
    return true;
  }
  document_.reset();
  return false;
}

std::string CXmlFile::ToText() const {
  if (writer_) return writer_->ToText();
  std::string bytes;
  CStringWriter writer(bytes);
  document_.save(writer, "", kFormatOptions, pugi::encoding_utf8);
  return bytes;
}

bool CXmlFile::Save() {
  int error = 0;
  const bool saved =
      writer_ ? ReplaceFileContents(path_, writer_->Finish(), &error) : ReplaceFileContents(path_, ToText(), &error);
  error_ = saved ? std::u16string() : SystemErrorReason(error);
  return saved;
}

CXmlNode CXmlFile::FindRoot(const char* tag) {
  const pugi::xml_node found = CXmlNode(document_, this).FirstDescendant(tag);
  return CXmlNode(found, found ? this : nullptr);
}

CXmlWriteNode CXmlFile::CreateRoot(const char* tag) {
  Reset();
  writer_ = std::make_unique<CXmlWriter>();
  return writer_->Begin(tag);
}

}  // namespace vek::app
