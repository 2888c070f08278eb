#pragma once
// The two readers of a *.tlan text. The plain reader takes only the exact form
// the writer gives (no white space between elements, the elements in the
// writer's order, texts without references, line breaks or markup) and reads
// it without building a tree; it refuses every other text, which the tree
// reader then reads. On the texts the plain reader takes, both give the same
// programs.
#include <string>
#include <string_view>

#include "trellan/Program.h"

namespace vek::trellan {

// true with the eleven programs appended to `programs` (empty on entry);
// false for any other text, with `programs` holding whatever was read so far.
bool ReadTlanPlain(std::string_view text, CProgramContainer& programs);

// The file text as XML: false when it is not well-formed, has no "Programs"
// element or lacks one of the Program elements 1 to 11 (then `programs` holds
// the programs read before it).
bool ReadTlanTree(std::string text, CProgramContainer& programs);

}  // namespace vek::trellan
