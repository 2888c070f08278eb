#pragma once
// Text between the class library's UTF-16 strings and the windows' QString.
#include <QString>
#include <string>
#include <string_view>

namespace vek::app {

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

}  // namespace vek::app
