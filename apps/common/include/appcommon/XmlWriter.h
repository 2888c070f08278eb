#pragma once
// CXmlWriter: a document written straight to text as its elements are added,
// in document order, which is how every writer of the formats builds its
// file; no declaration and no white space between elements. CXmlWriteNode is
// a handle of one element being written: it takes children and values, and
// writing into an element closes the elements opened after it (an element
// already closed takes nothing). Reading is CXmlNode's, on a loaded document.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::app {

class CXmlWriter;

class CXmlWriteNode {
 public:
  CXmlWriteNode() = default;

  bool IsNull() const { return id_ == 0; }
  explicit operator bool() const { return !IsNull(); }

  CXmlWriteNode AddChild(const char* tag, int index);

  // Each setter appends a child element whose text is the value, in the
  // forms CXmlNode reads (see its setters).
  void SetInt(const char* tag, int value, bool hex = false);
  void SetFloat(const char* tag, float value, int decimals);
  void SetBool(const char* tag, bool value, int style);
  void SetString(const char* tag, std::u16string_view text);
  // A child whose text is already in its file form (UTF-8).
  void SetText(const char* tag, std::string_view text);
  // A child whose text format(char* out) writes in place and ends at the
  // pointer it returns: at most `capacity` characters that need no references
  // (numbers and their punctuation).
  template <class Format>
  void SetFormattedText(const char* tag, std::size_t capacity, Format&& format);

 private:
  friend class CXmlWriter;
  CXmlWriteNode(CXmlWriter* writer, std::uint32_t id) : writer_(writer), id_(id) {}

  CXmlWriter* writer_ = nullptr;
  std::uint32_t id_ = 0;
};

class CXmlWriter {
 public:
  CXmlWriter() = default;
  CXmlWriter(const CXmlWriter&) = delete;
  CXmlWriter& operator=(const CXmlWriter&) = delete;

  // Starts the document over with its document element.
  CXmlWriteNode Begin(const char* tag);
  // The document as written so far, its open elements closed.
  std::string ToText() const;
  // Closes every open element; the finished document.
  std::string_view Finish();

 private:
  friend class CXmlWriteNode;
  struct OPENELEMENT {
    std::uint32_t Id;
    std::string Tag;
  };

  char* Room(std::size_t size);  // at least size writable bytes at the end
  void Put(std::string_view text);
  bool CloseAfter(std::uint32_t id);
  std::uint32_t WriteChild(std::uint32_t parent, const char* tag, int index);
  void WriteValue(std::uint32_t parent, const char* tag, std::string_view text);
  // A value written in place: the start tag and room for `capacity`
  // characters (null when the parent is closed), then the end tag after them.
  char* OpenValue(std::uint32_t parent, const char* tag, std::size_t capacity);
  void CloseValue(const char* tag, const char* text, char* end);

  std::string output_;  // the text written so far is its first used_ bytes
  std::size_t used_ = 0;
  std::vector<OPENELEMENT> open_;
  std::uint32_t last_id_ = 0;
};

template <class Format>
void CXmlWriteNode::SetFormattedText(const char* tag, std::size_t capacity, Format&& format) {
  if (IsNull()) return;
  char* const text = writer_->OpenValue(id_, tag, capacity);
  if (text) writer_->CloseValue(tag, text, format(text));
}

}  // namespace vek::app
