/*
 * Formats GUIDs as braced uppercase hex text; the UTF-16 form converts the narrow one.
 */
#include "com/guid.h"

#include <cstdio>

#include "com/bstr.h"

namespace vek::com {

std::string GuidToString(const GUID& g) {
  // 32 hex digits, 4 hyphens, 2 braces and the terminating NUL make 39.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::u16string GuidToWString(const GUID& g) { return Utf8ToUtf16(GuidToString(g)); }

}  // namespace vek::com
