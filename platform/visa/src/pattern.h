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
  bool Matches(std::string_view name) const;

  static constexpr std::size_t kMaxLength = 1024;

  // The expression as a tree; matching computes, for a node and a start
  // position, every position where a match of the node can end. Memoised, so
  // a nested repetition costs polynomial time, never exponential.
  struct Node {
    enum Kind { kChar, kAny, kSet, kConcat, kAlt, kStar, kPlus, kAnyRun };
    Kind kind = kChar;
    char ch = 0;
    std::bitset<256> set;
    std::vector<int> children;
  };

 private:
  std::vector<Node> nodes_;
  int root_ = -1;
};

}  // namespace vek::visa
