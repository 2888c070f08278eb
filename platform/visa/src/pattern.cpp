#include "pattern.h"

#include <memory>

namespace vek::visa {

namespace {

using Node = VisaPattern::Node;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char FoldAscii(char c) {
  return IsAsciiLetter(c) ? static_cast<unsigned char>(c | 0x20) : static_cast<unsigned char>(c);
}

class Parser {
 public:
  Parser(std::string_view text, std::vector<Node>& nodes) : text_(text), nodes_(nodes) {}

  // Returns the root, or -1 when malformed.
  int Parse() {
    int root = Alternation(0);
    if (root < 0 || pos_ != text_.size()) return -1;
    return root;
  }

 private:
  static constexpr int kMaxDepth = 64;

  int Add(Node n) {
    nodes_.push_back(std::move(n));
    return static_cast<int>(nodes_.size() - 1);
  }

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
        if (seq.children.empty()) {
          if (c == '+') return -1;
          Node run;
          run.kind = Node::kAnyRun;
          seq.children.push_back(Add(std::move(run)));
          continue;
        }
        Node rep;
        rep.kind = c == '*' ? Node::kStar : Node::kPlus;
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
      for (unsigned v = l; v <= h; ++v) n.set.set(FoldAscii(static_cast<char>(v)));
      any = true;
    }
    if (pos_ >= text_.size() || !any) return -1;
    ++pos_;  // ']'
    if (negate) n.set.flip();
    return Add(std::move(n));
  }

  std::string_view text_;
  std::vector<Node>& nodes_;
  std::size_t pos_ = 0;
};

class Matcher {
 public:
  Matcher(const std::vector<Node>& nodes, std::string_view name)
      : nodes_(nodes), name_(name), memo_(nodes.size() * (name.size() + 1)) {}

  bool Run(int root) { return Ends(root, 0)[name_.size()]; }

 private:
  using Ends_t = std::vector<bool>;

  const Ends_t& Ends(int node, std::size_t start) {
    auto& slot = memo_[static_cast<std::size_t>(node) * (name_.size() + 1) + start];
    if (slot) return *slot;
    slot = std::make_unique<Ends_t>(Compute(node, start));
    return *slot;
  }

  Ends_t Compute(int node, std::size_t start) {
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    const std::size_t size = name_.size();
    Ends_t out(size + 1, false);
    auto one = [&](bool ok) {
      if (start < size && ok) out[start + 1] = true;
    };
    switch (n.kind) {
      case Node::kChar:
        if (start < size) one(FoldAscii(name_[start]) == static_cast<unsigned char>(n.ch));
        break;
      case Node::kAny:
        one(true);
        break;
      case Node::kSet:
        if (start < size) one(n.set.test(FoldAscii(name_[start])));
        break;
      case Node::kAnyRun:
        for (std::size_t i = start; i <= size; ++i) out[i] = true;
        break;
      case Node::kConcat: {
        Ends_t cur(size + 1, false);
        cur[start] = true;
        for (int child : n.children) {
          Ends_t next(size + 1, false);
          for (std::size_t i = 0; i <= size; ++i) {
            if (!cur[i]) continue;
            const Ends_t& e = Ends(child, i);
            for (std::size_t j = i; j <= size; ++j)
              if (e[j]) next[j] = true;
          }
          cur.swap(next);
        }
        out = std::move(cur);
        break;
      }
      case Node::kAlt:
        for (int child : n.children) {
          const Ends_t& e = Ends(child, start);
          for (std::size_t j = start; j <= size; ++j)
            if (e[j]) out[j] = true;
        }
        break;
      case Node::kStar:
      case Node::kPlus: {
        // Repeat the child from every reached position until nothing new.
        Ends_t reached(size + 1, false);
        std::vector<std::size_t> todo;
        if (n.kind == Node::kStar) {
          reached[start] = true;
          todo.push_back(start);
        } else {
          const Ends_t& first = Ends(n.children[0], start);
          for (std::size_t j = start; j <= size; ++j)
            if (first[j]) {
              reached[j] = true;
              todo.push_back(j);
            }
        }
        while (!todo.empty()) {
          std::size_t i = todo.back();
          todo.pop_back();
          const Ends_t& e = Ends(n.children[0], i);
          for (std::size_t j = i; j <= size; ++j)
            if (e[j] && !reached[j]) {
              reached[j] = true;
              todo.push_back(j);
            }
        }
        out = std::move(reached);
        break;
      }
    }
    return out;
  }

  const std::vector<Node>& nodes_;
  std::string_view name_;
  std::vector<std::unique_ptr<Ends_t>> memo_;
};

}  // namespace

std::optional<VisaPattern> VisaPattern::Compile(std::string_view expr) {
  if (expr.empty() || expr.size() > kMaxLength) return std::nullopt;
  VisaPattern p;
  Parser parser(expr, p.nodes_);
  p.root_ = parser.Parse();
  if (p.root_ < 0) return std::nullopt;
  return p;
}

bool VisaPattern::Matches(std::string_view name) const {
  if (root_ < 0 || name.size() > kMaxLength) return false;
  Matcher m(nodes_, name);
  return m.Run(root_);
}

}  // namespace vek::visa
