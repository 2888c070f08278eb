#pragma once
// CXmlFile: one XML document bound to one file. Both document formats are
// written without a declaration and without white space between elements.
//
// A loaded document is held as a DOM (read and edited through CXmlNode). A
// document begun with CreateRoot is written straight to text by a CXmlWriter
// (through CXmlWriteNode), in document order.
#include <pugixml.hpp>

#include <memory>
#include <string>

#include "appcommon/XmlNode.h"
#include "appcommon/XmlWriter.h"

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
  // Why the last Load, LoadText or Save failed (see FileReason.h); empty
  // after a success.
  const std::u16string& GetError() const { return error_; }

  // The first element with this tag anywhere in a loaded document, or null.
  CXmlNode FindRoot(const char* tag);
  // Starts a new document, written as it is built, whose document element
  // has this tag.
  CXmlWriteNode CreateRoot(const char* tag);

  // The exact bytes Save writes.
  std::string ToText() const;

  const std::string& GetPath() const { return path_; }

 private:
  void Reset();  // no document, nothing written

  std::string path_;
  std::u16string error_;
  std::string buffer_;  // the parsed file; the document points into it
  pugi::xml_document document_;
  std::unique_ptr<CXmlWriter> writer_;  // a document begun with CreateRoot
};

}  // namespace vek::app
