#pragma once
// Whether an XML file's bytes can be read whole: a parser would cut a text
// at a reference to U+0000 and pass bytes that are not UTF-8 on, to become
// U+FFFD, and a later save would make either change permanent. Shared by the
// desktop programs' documents and the configuration store.
#include <cstddef>
#include <string>
#include <string_view>

namespace vek::text {

// The first place where `text` holds bytes that are not UTF-8 (overlong
// forms, surrogates and code points past U+10FFFF included) or a character
// reference to U+0000 or to no character at all (a surrogate, past
// U+10FFFF). False when there is none; else `offset` (of the first byte)
// and `what` (a sentence part, e.g. "bytes that are not UTF-8 text (0xC3)").
// References to the other control characters pass: the readers decide.
bool FindUnreadableXmlText(std::string_view text, std::size_t& offset, std::string& what);

}  // namespace vek::text
