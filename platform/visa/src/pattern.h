#pragma once
// VISA search expressions, as FindRsrc takes them:
//   ?        any one character
//   \c       the character c itself
//   [list]   one character of the list (ranges a-z allowed); [^list] any other
//   x*       zero or more of the preceding character, set or group
//   x+       one or more of the preceding character, set or group
//   a|b      either side;  (exp)  grouping
// A '*' with nothing before it matches any run of characters. Matching
// ignores letter case and must cover the whole name.
#include <bitset>
#include <optional>
#include <string_view>
#include <vector>

namespace vek::visa {

class VisaPattern {
 public:
  // nullopt for a malformed expression (or one longer than kMaxLength).
  static std::optional<VisaPattern> Compile(std::string_view expr);
  // Keeps its working buffers in the object between calls (FindRsrc matches
  // every name in turn), so one object is for one thread at a time.
  bool Matches(std::string_view name) const;

  static constexpr std::size_t kMaxLength = 1024;

  // The expression as parsed; compiled to a small automaton whose set of
  // live states is followed along the name, so matching costs at most
  // (expression length x name length), never more.
  struct Node {
    enum Kind { kChar, kAny, kSet, kConcat, kAlt, kStar, kPlus, kAnyRun };
    Kind kind = kChar;
    char ch = 0;
    std::bitset<256> set;
    std::vector<int> children;
  };
  // kSplit moves to `out` and `out1` without reading; kChar, kAny and kSet
  // read one character (kSet tests the set of node `node`) and go to `out`.
  struct State {
    enum Kind { kChar, kAny, kSet, kSplit, kMatch };
    Kind kind = kMatch;
    char ch = 0;
    int node = -1;
    int out = -1;
    int out1 = -1;
  };

  // The matcher's buffers, kept between calls.
  struct Scratch {
    std::vector<unsigned> mark;
    std::vector<int> stack, current, next;
    unsigned stamp = 0;
  };

 private:
  std::vector<Node> nodes_;
  std::vector<State> states_;
  int start_ = -1;
  mutable Scratch scratch_;
};

}  // namespace vek::visa
