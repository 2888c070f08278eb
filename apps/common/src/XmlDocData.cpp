/*
 * Renders a document as XML text or a file, after BuildDocument has filled a fresh CXmlFile.
 */
#include "appcommon/XmlDocData.h"

#include "appcommon/XmlFile.h"

namespace vek::app {

std::string CXmlDocDataBase::ToText() const {
  CXmlFile file(std::string{});
  BuildDocument(file);
  return file.ToText();
}

bool CXmlDocDataBase::WriteFile(const std::string& path) {
  CXmlFile file(path);
  BuildDocument(file);
  const bool saved = file.Save();
  // Copied after success too, replacing an earlier reason.
  m_Reason = file.GetError();
  return saved;
}

}  // namespace vek::app
