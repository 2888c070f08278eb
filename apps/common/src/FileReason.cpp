/*
 * Turns failures into the sentence shown below a message: system error codes through a fixed
 * table, with the C++ library's text for codes not in it, and XML errors with a line number worked
 * out from a byte offset. WithReason puts such a sentence on a line of its own, or leaves the
 * message alone when there is none.
 */
#include "appcommon/FileReason.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include "appcommon/WideText.h"

namespace vek::app {
namespace {

struct ERRORREASON {
  int Error;
  std::u16string_view Text;
};

constexpr std::array<ERRORREASON, 12> kReasons{{
    {ENOENT, u"No such file or directory."},
    {EACCES, u"Permission denied."},
    {EPERM, u"Permission denied."},
    {EROFS, u"Read-only file system."},
    {ENOSPC, u"No space left on the device."},
    {EDQUOT, u"The disk quota is used up."},
    {EISDIR, u"It is a folder, not a file."},
    {ENODEV, u"It is not a regular file."},
    {ENOTDIR, u"A part of the path is not a folder."},
    {ENAMETOOLONG, u"The file name is too long."},
    {EIO, u"The device reported an input/output error."},
    {EFBIG, u"The file is too large."},
}};

}  // namespace

std::u16string SystemErrorReason(int error) {
  for (const ERRORREASON& reason : kReasons)
    if (reason.Error == error) return std::u16string(reason.Text);
  return FromUtf8(std::generic_category().message(error)) + u".";
}

std::u16string XmlErrorReason(std::string_view text, std::ptrdiff_t offset, std::string_view what) {
  const std::size_t end = std::min(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + end, '\n'));
  return u"XML error at line " + FromUtf8(std::to_string(line)) + u": " + FromUtf8(what) + u".";
}

std::u16string WithReason(std::u16string message, std::u16string_view reason) {
  if (reason.empty()) return message;
  message += u'\n';
  message += reason;
  return message;
}

}  // namespace vek::app
