#pragma once
// CXmlFile: one XML document bound to one file. Both document formats are
// written without a declaration and without white space between elements.
//
// A loaded document is held as a DOM. A document begun with CreateRoot is
// written straight to text as its nodes are added, in document order, which
// is how every writer of the formats builds its file.
#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appcommon/XmlNode.h"

namespace vek::app {

class CXmlFile {
 public:
  explicit CXmlFile(std::string path);
  virtual ~CXmlFile();
  CXmlFile(const CXmlFile&) = delete;
  CXmlFile& operator=(const CXmlFile&) = delete;

  // Reads and parses the whole file; false when it is missing, not a regular
  // file or not well-formed.
  virtual bool Load();
  // Parses a file text already read (the path is not used).
  bool LoadText(std::string text);
  // Writes the document over the file (through a temporary file, so a failed
  // save leaves the old file whole); false on any failure.
  virtual bool Save();

  // The first element with this tag anywhere in a loaded document, or null.
  CXmlNode FindRoot(const char* tag);
  // Starts a new document whose document element has this tag.
  CXmlNode CreateRoot(const char* tag);

  // The exact bytes Save writes.
  std::string ToText() const;

  const std::string& GetPath() const { return m_Path; }

 private:
  friend class CXmlNode;

  // Writing: the open elements, innermost last. Writing into an element
  // closes the ones opened after it; an element already closed takes nothing.
  struct OPENELEMENT {
    std::uint32_t Id;
    std::string Tag;
  };
  void Reset();  // no document, nothing written
  char* Room(std::size_t size);  // at least size writable bytes at the end
  void Put(std::string_view text);
  bool CloseAfter(std::uint32_t id);
  std::uint32_t WriteChild(std::uint32_t parent, const char* tag, int index);
  void WriteValue(std::uint32_t parent, const char* tag, std::string_view text);
  void WriteFormattedValue(std::uint32_t parent, const char* tag, std::size_t capacity,
                           CXmlNode::TEXTFORMAT format, const void* context);

  std::string m_Path;
  std::string m_Buffer;  // the parsed file; the document points into it
  pugi::xml_document m_Document;
  bool m_Writing = false;
  std::string m_Output;   // the text written so far is its first m_Used bytes
  std::size_t m_Used = 0;
  std::vector<OPENELEMENT> m_Open;
  std::uint32_t m_LastId = 0;
};

}  // namespace vek::app
