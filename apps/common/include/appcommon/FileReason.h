#pragma once
// Why a document could not be read or written: the second line under
// messages 1002 and 1003. Fixed English texts, whatever the user's locale.
#include <cstddef>
#include <string>
#include <string_view>

namespace vek::app {

// The reason an errno gives, e.g. "Permission denied.".
std::u16string SystemErrorReason(int error);

// "XML error at line N: <what>." for a fault at byte `offset` of `text`.
std::u16string XmlErrorReason(std::string_view text, std::ptrdiff_t offset, std::string_view what);

// The message with its reason on a second line (none: the message alone).
std::u16string WithReason(std::u16string message, std::u16string_view reason);

}  // namespace vek::app
