#pragma once
// The two readers of a *.tlan text. The plain reader takes only the exact form
// the writer gives (no white space between elements, the elements in the
// writer's order, texts without references, line breaks or markup) and reads
// it without building a tree; it refuses every other text, which the tree
// reader then reads. On the texts the plain reader takes, both give the same
// programs.
#include <string>
#include <string_view>
#include <vector>

#include "trellan/Program.h"

namespace vek::trellan {

// A step by program number and step number (both from 1).
struct STEPPLACE {
  int Program;
  int Step;
  bool operator==(const STEPPLACE&) const = default;
};

// What a reader tells beside the programs.
struct TLANREADNOTES {
  std::u16string Reason;                   // why the tree reader failed
  std::vector<STEPPLACE> UnreadableSteps;  // steps whose value could not be read
};

// true with the eleven programs appended to `programs` (empty on entry);
// false for any other text, with `programs` holding whatever was read so far.
// Steps whose value could not be read are noted in `notes`.
bool ReadTlanPlain(std::string_view text, CProgramContainer& programs, TLANREADNOTES* notes = nullptr);

// The file text as XML: false when it is not well-formed, has no "Programs"
// element or lacks one of the Program elements 1 to 11 (then `programs` holds
// the programs read before it).
bool ReadTlanTree(std::string text, CProgramContainer& programs, TLANREADNOTES* notes = nullptr);

}  // namespace vek::trellan
