/*
 * Compiles a search expression in two steps and runs the result over names. The parser turns the
 * text into a tree of nodes, the builder turns the tree into states, and the simulation follows
 * all live states along a name at once. Nodes and states refer to each other by index, so their
 * vectors may grow or move. Letters are folded both in the expression and in the name, and the two
 * sides must keep using the same folding.
 */
#include "pattern.h"

#include <algorithm>

namespace vek::visa {

namespace {

using Node = VisaPattern::Node;
using State = VisaPattern::State;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Setting bit 0x20 lowers an ASCII letter ('A' 0x41 becomes 'a' 0x61). The result is unsigned so
// that bytes above 0x7F can index the 256-bit set.
unsigned char FoldAscii(char c) {
  return IsAsciiLetter(c) ? static_cast<unsigned char>(c | 0x20) : static_cast<unsigned char>(c);
}

// Recursive descent over a shared position: Alternation calls Sequence, which calls Atom, which
// returns to Alternation for a group. A -1 from any of them fails the whole parse.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

  // Returns the root, or -1 when malformed.
  int Parse() {
    int root = Alternation(0);
    // Sequence stops at a ')' without taking it, so a stray one, as in "a)", leaves text over and
    // is caught here.
    if (root < 0 || pos_ != text_.size()) return -1;
    return root;
  }

 private:
  static constexpr int kMaxDepth = 64;

  int Add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
  }

  // A branch may be empty: "a|" matches "a" or the empty string, because an empty sequence becomes
  // a node without children.
  int Alternation(int depth) {
    if (depth > kMaxDepth) return -1;
    Node alt;
    alt.kind = Node::kAlt;
    for (;;) {
      int seq = Sequence(depth);
      if (seq < 0) return -1;
      alt.children.push_back(seq);
      if (pos_ < text_.size() && text_[pos_] == '|') {
        ++pos_;
        continue;
      }
      break;
    }
    return alt.children.size() == 1 ? alt.children[0] : Add(std::move(alt));
  }

  int Sequence(int depth) {
    Node seq;
    seq.kind = Node::kConcat;
    while (pos_ < text_.size() && text_[pos_] != '|' && text_[pos_] != ')') {
      char c = text_[pos_];
      if (c == '*' || c == '+') {
        ++pos_;
        // Nothing precedes the sign in this branch or group: '*' then stands for any run of
        // characters, while '+' is malformed.
        if (seq.children.empty()) {
          if (c == '+') return -1;
          Node run;
          run.kind = Node::kAnyRun;
          seq.children.push_back(Add(std::move(run)));
          continue;
        }
        Node rep;
        rep.kind = c == '*' ? Node::kStar : Node::kPlus;
        // Only the last item is wrapped and replaced, so "ab*" repeats b alone.
        rep.children.push_back(seq.children.back());
        seq.children.back() = Add(std::move(rep));
        continue;
      }
      int atom = Atom(depth);
      if (atom < 0) return -1;
      seq.children.push_back(atom);
    }
    return Add(std::move(seq));
  }

  int Atom(int depth) {
    char c = text_[pos_++];
    Node n;
    switch (c) {
      case '?':
        n.kind = Node::kAny;
        return Add(std::move(n));
      case '\\':
        if (pos_ >= text_.size()) return -1;
        n.ch = static_cast<char>(FoldAscii(text_[pos_++]));
        return Add(std::move(n));
      case '[':
        return Set();
      case '(': {
        int inner = Alternation(depth + 1);
        if (inner < 0 || pos_ >= text_.size() || text_[pos_] != ')') return -1;
        ++pos_;
        return inner;
      }
      case ']':
      case ')':
        return -1;
      default:
        n.ch = static_cast<char>(FoldAscii(c));
        return Add(std::move(n));
    }
  }

  int Set() {
    Node n;
    n.kind = Node::kSet;
    bool negate = false;
    if (pos_ < text_.size() && text_[pos_] == '^') {
      negate = true;
      ++pos_;
    }
    bool any = false;
    while (pos_ < text_.size() && text_[pos_] != ']') {
      char lo = text_[pos_++];
      if (lo == '\\') {
        if (pos_ >= text_.size()) return -1;
        lo = text_[pos_++];
      }
      char hi = lo;
      // A '-' just before the closing bracket is an ordinary member, as in "[a-]".
      if (pos_ + 1 < text_.size() && text_[pos_] == '-' && text_[pos_ + 1] != ']') {
        hi = text_[pos_ + 1];
        pos_ += 2;
        if (hi == '\\') {
          if (pos_ >= text_.size()) return -1;
          hi = text_[pos_++];
        }
      }
      auto l = static_cast<unsigned char>(lo), h = static_cast<unsigned char>(hi);
      if (l > h) return -1;
      // The counter is wider than a byte, so a range that ends at 255 still terminates. Folding
      // each member makes "[A-C]" hold a, b and c.
      for (unsigned v = l; v <= h; ++v) n.set.set(FoldAscii(static_cast<char>(v)));
      any = true;
    }
    // An empty list is malformed, so a literal ']' in a set needs a backslash.
    if (pos_ >= text_.size() || !any) return -1;
    ++pos_;  // ']'
    // Flipping comes after folding, so "[^A]" rejects 'a'; the bit for 'A' stays set but is not
    // reached, since names are folded before the test.
    if (negate) n.set.flip();
    return Add(std::move(n));
  }

  std::string_view text_;
  std::vector<Node>& nodes_;
  std::size_t pos_ = 0;
};

// Thompson construction: each tree node becomes a few states, built back to
// front so every node knows the state that follows it.
class Builder {
 public:
  Builder(const std::vector<Node>& nodes, std::vector<State>& states) : nodes_(nodes), states_(states) {}

  // Returns the state where the node's part begins; its exits lead to `next`. For "ab+" with match
  // state 0, the split is 1, b is 2 (leading to 1) and a is 3, the start; state 1 goes back to 2
  // or on to 0.
  int Build(int node, int next) {
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    switch (n.kind) {
      case Node::kChar:
        return Add({State::kChar, n.ch, -1, next, -1});
      case Node::kAny:
        return Add({State::kAny, 0, -1, next, -1});
      case Node::kSet:
        return Add({State::kSet, 0, node, next, -1});
      case Node::kAnyRun: {
        int loop = Add({State::kSplit, 0, -1, -1, next});
        // The right side is evaluated first, so At takes its reference after Add may have moved
        // the vector.
        At(loop).out = Add({State::kAny, 0, -1, loop, -1});
        return loop;
      }
      case Node::kConcat:
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) next = Build(*it, next);
        return next;
      case Node::kAlt: {
        int first = Build(n.children.back(), next);
        for (auto it = n.children.rbegin() + 1; it != n.children.rend(); ++it) {
          int branch = Build(*it, next);
          // Chains the splits from the last branch to the first: "a|b|c" tries a, or a split
          // between b and c.
          first = Add({State::kSplit, 0, -1, branch, first});
        }
        return first;
      }
      case Node::kStar: {
        // The split has to exist before the body, which loops back to it, so its `out` is filled
        // in afterwards.
        int loop = Add({State::kSplit, 0, -1, -1, next});
        int body = Build(n.children[0], loop);
        At(loop).out = body;
        return loop;
      }
      case Node::kPlus: {
        int loop = Add({State::kSplit, 0, -1, -1, next});
        int body = Build(n.children[0], loop);
        At(loop).out = body;
        // Entering at the body instead of the split forces one pass, the only difference from '*'.
        return body;
      }
    }
    return next;
  }

  int AddMatch() { return Add({State::kMatch, 0, -1, -1, -1}); }

 private:
  State& At(int i) { return states_[static_cast<std::size_t>(i)]; }
  int Add(State s) {
    states_.push_back(s);
    return static_cast<int>(states_.size() - 1);
  }

  const std::vector<Node>& nodes_;
  std::vector<State>& states_;
};

// Runs the automaton over the name keeping the set of live states: time is
// states x name length, whatever the expression. The buffers come from the
// pattern and are kept between runs.
class Simulation {
 public:
  using Scratch = VisaPattern::Scratch;
  Simulation(const std::vector<Node>& nodes, const std::vector<State>& states, Scratch& scratch)
      : nodes_(nodes), states_(states), s_(scratch) {
    if (s_.mark.size() != states.size()) s_.mark.assign(states.size(), 0);
  }

  // An empty name skips the loop, so it matches only if the start reaches the match state without
  // reading.
  bool Run(int start, std::string_view name) {
    std::vector<int>& current = s_.current;
    std::vector<int>& next = s_.next;
    current.clear();
    NextStamp();
    AddClosure(start, current);
    for (char raw : name) {
      const unsigned char c = FoldAscii(raw);
      next.clear();
      NextStamp();
      for (int i : current) {
        const State& s = states_[static_cast<std::size_t>(i)];
        if (Accepts(s, c)) AddClosure(s.out, next);
      }
      current.swap(next);
      if (current.empty()) return false;
    }
    // The match state reads nothing and drops out at the next character, so finding it here means
    // the whole name was covered.
    for (int i : current)
      if (states_[static_cast<std::size_t>(i)].kind == State::kMatch) return true;
    return false;
  }

 private:
  bool Accepts(const State& s, unsigned char c) const {
    switch (s.kind) {
      case State::kChar: return static_cast<unsigned char>(s.ch) == c;
      case State::kAny: return true;
      case State::kSet: return nodes_[static_cast<std::size_t>(s.node)].set.test(c);
      default: return false;
    }
  }

  // A new mark for the next step; all marks are cleared when it wraps.
  void NextStamp() {
    // Raising the stamp outdates all marks at once, without clearing them for each character.
    if (++s_.stamp == 0) {
      std::fill(s_.mark.begin(), s_.mark.end(), 0u);
      s_.stamp = 1;
    }
  }

  // Follows the empty moves from `from`; keeps only states that read a
  // character or accept. Marks stop loops of empty moves.
  void AddClosure(int from, std::vector<int>& into) {
    std::vector<int>& stack = s_.stack;
    stack.clear();
    stack.push_back(from);
    while (!stack.empty()) {
      int i = stack.back();
      stack.pop_back();
      auto& m = s_.mark[static_cast<std::size_t>(i)];
      // Calls within one step share the stamp, so a state enters the list once however many paths
      // lead to it; this keeps the work per character within the number of states.
      if (m == s_.stamp) continue;
      m = s_.stamp;
      const State& s = states_[static_cast<std::size_t>(i)];
      if (s.kind == State::kSplit) {
        stack.push_back(s.out1);
        stack.push_back(s.out);
      } else {
        into.push_back(i);
      }
    }
  }

  const std::vector<Node>& nodes_;
  const std::vector<State>& states_;
  Scratch& s_;
};

}  // namespace

std::optional<VisaPattern> VisaPattern::Compile(std::string_view expr) {
  if (expr.empty() || expr.size() > kMaxLength) return std::nullopt;
  VisaPattern p;
  Parser parser(expr, p.nodes_);
  int root = parser.Parse();
  if (root < 0) return std::nullopt;
  Builder builder(p.nodes_, p.states_);
  // The match state is added first because every other state needs its successor's index.
  p.start_ = builder.Build(root, builder.AddMatch());
  return p;
}

bool VisaPattern::Matches(std::string_view name) const {
  if (start_ < 0 || name.size() > kMaxLength) return false;
  Simulation sim(nodes_, states_, scratch_);
  return sim.Run(start_, name);
}

}  // namespace vek::visa
