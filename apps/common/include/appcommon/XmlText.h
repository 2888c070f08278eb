#pragma once
// Text that may go into a document. XML 1.0 carries tab, LF, CR, U+0020 to
// U+D7FF, U+E000 to U+FFFD and the planes above; any other character (the
// other control characters, U+FFFE, U+FFFF, a lone surrogate) makes a file
// other XML readers refuse, so it is kept out where text enters a document.
#include <cstddef>
#include <string>
#include <string_view>

namespace vek::app {

bool IsXmlText(std::u16string_view text);
// Removes every UTF-16 unit that is not part of an XML character; returns
// how many were removed.
std::size_t DropNonXmlCharacters(std::u16string& text);

// The first place where a document's bytes are not what the readers can take
// whole: bytes that are not UTF-8, or a character reference to U+0000 (it
// would cut the element's text) or to no character at all (a surrogate, past
// U+10FFFF). False when there is none; else `offset` and `what` (a sentence
// part for XmlErrorReason). References to the other control characters, as
// an older version wrote them, pass: the readers leave them out and say so.
bool FindUnreadableText(std::string_view text, std::size_t& offset, std::string& what);

}  // namespace vek::app
