#include "appcommon/XmlWriter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "appcommon/XmlNode.h"
#include "text/number_text.h"

namespace vek::app {
namespace {

// Characters that character data carries as references: the markup
// characters and the control characters other than tab, LF and CR.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = c != '\t' && c != '\n' && c != '\r';
  table['&'] = table['<'] = table['>'] = true;
  return table;
}();

constexpr bool NeedsEscape(unsigned char c) { return kNeedsEscape[c]; }

// Character data as XML text; a NUL, which XML cannot carry, is left out.
void AppendEscaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!NeedsEscape(c)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case 0: break;
      default:
        out.append("&#");
        text::AppendDecimal(out, c);
        out.push_back(';');
        break;
    }
  }
  out.append(text.data() + run, text.size() - run);
}

// Bytes of a word below the blank, or equal to one of the markup characters
// (high bit of the byte set; a byte may be flagged wrongly only when an
// earlier one is flagged rightly, so a zero result is exact). Tab, LF and CR
// are flagged too; the exact test sorts them out.
std::uint64_t MarkupBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  return ((word - kOnes * 0x20) & ~word & kHigh) | zeroIn(word ^ (kOnes * '&')) |
         zeroIn(word ^ (kOnes * '<')) | zeroIn(word ^ (kOnes * '>'));
}

// Copies short texts (tags, numbers) eight bytes at a time, the last piece
// overlapping the one before; true when the text holds a character that
// needs a reference.
bool CopyText(char*& to, std::string_view text) {
  char* const out = to;
  const char* const from = text.data();
  const std::size_t size = text.size();
  to = out + size;
  if (size >= 8) {
    std::uint64_t markup = 0;
    std::uint64_t word;
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, from + i, 8);
      markup |= MarkupBytes(word);
      std::memcpy(out + i, &word, 8);
    }
    std::memcpy(&word, from + size - 8, 8);
    std::memcpy(out + size - 8, &word, 8);
    return (markup | MarkupBytes(word)) != 0;
  }
  if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
    return MarkupBytes(head | static_cast<std::uint64_t>(tail) << 32) != 0;
  }
  bool markup = false;
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = from[i];
    markup = markup || NeedsEscape(static_cast<unsigned char>(from[i]));
  }
  return markup;
}

}  // namespace

// --- the writer -------------------------------------------------------------

CXmlWriteNode CXmlWriter::Begin(const char* tag) {
  output_.assign(1u << 16, '\0');
  used_ = 0;
  open_.clear();
  last_id_ = 0;
  return CXmlWriteNode(this, WriteChild(0, tag, -1));
}

std::string CXmlWriter::ToText() const {
  std::string bytes;
  bytes.reserve(used_ + 16 * open_.size());
  bytes.assign(output_.data(), used_);
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    bytes.append("</");
    bytes.append(it->Tag);
    bytes.push_back('>');
  }
  return bytes;
}

std::string_view CXmlWriter::Finish() {
  CloseAfter(0);
  return std::string_view(output_.data(), used_);
}

char* CXmlWriter::Room(std::size_t size) {
  if (output_.size() - used_ < size)
    output_.resize(std::max(output_.size() * 2, used_ + size));
  return output_.data() + used_;
}

void CXmlWriter::Put(std::string_view text) {
  std::memcpy(Room(text.size()), text.data(), text.size());
  used_ += text.size();
}

// Closes the elements opened after element id; id 0 closes them all.
bool CXmlWriter::CloseAfter(std::uint32_t id) {
  std::size_t keep = 0;
  if (id != 0) {
    keep = open_.size();
    if (keep > 0 && open_[keep - 1].Id == id) return true;  // the usual case
    while (keep > 0 && open_[keep - 1].Id != id) --keep;
    if (keep == 0) return false;  // closed already
  }
  while (open_.size() > keep) {
    Put("</");
    Put(open_.back().Tag);
    Put(">");
    open_.pop_back();
  }
  return true;
}

std::uint32_t CXmlWriter::WriteChild(std::uint32_t parent, const char* tag, int index) {
  if (parent == 0) {
    if (last_id_ != 0) return 0;  // one document element
  } else if (!CloseAfter(parent)) {
    return 0;
  }
  Put("<");
  Put(tag);
  if (index >= 0) {
    Put(" Index=\"");
    char* digits = Room(24);
    used_ += static_cast<std::size_t>(text::FormatDecimalTo(digits, index) - digits);
    Put("\"");
  }
  Put(">");
  open_.push_back({++last_id_, tag});
  return last_id_;
}

void CXmlWriter::WriteValue(std::uint32_t parent, const char* tag, std::string_view text) {
  if (!CloseAfter(parent)) return;
  const std::string_view name(tag);
  const std::size_t used = used_;
  char* const start = Room(2 * name.size() + text.size() + 5);
  char* out = start;
  *out++ = '<';
  CopyText(out, name);
  *out++ = '>';
  if (CopyText(out, text)) {
    // Most values (all numbers) need no references; this one does.
    std::string escaped;
    AppendEscaped(escaped, text);
    used_ = used;
    out = Room(2 * name.size() + escaped.size() + 5);
    *out++ = '<';
    CopyText(out, name);
    *out++ = '>';
    out = std::copy(escaped.begin(), escaped.end(), out);
  }
  *out++ = '<';
  *out++ = '/';
  CopyText(out, name);
  *out++ = '>';
  used_ = static_cast<std::size_t>(out - output_.data());
}

char* CXmlWriter::OpenValue(std::uint32_t parent, const char* tag, std::size_t capacity) {
  if (!CloseAfter(parent)) return nullptr;
  const std::string_view name(tag);
  char* out = Room(2 * name.size() + capacity + 5);
  *out++ = '<';
  CopyText(out, name);
  *out++ = '>';
  return out;
}

void CXmlWriter::CloseValue(const char* tag, [[maybe_unused]] const char* text, char* end) {
  assert(std::none_of(text, static_cast<const char*>(end),
                      [](char c) { return NeedsEscape(static_cast<unsigned char>(c)); }));
  char* out = end;
  *out++ = '<';
  *out++ = '/';
  CopyText(out, tag);
  *out++ = '>';
  used_ = static_cast<std::size_t>(out - output_.data());
}

// --- element handles ---------------------------------------------------------

CXmlWriteNode CXmlWriteNode::AddChild(const char* tag, int index) {
  if (IsNull()) return CXmlWriteNode();
  const std::uint32_t id = writer_->WriteChild(id_, tag, index);
  return id != 0 ? CXmlWriteNode(writer_, id) : CXmlWriteNode();
}

void CXmlWriteNode::SetText(const char* tag, std::string_view text) {
  if (!IsNull()) writer_->WriteValue(id_, tag, text);
}

void CXmlWriteNode::SetInt(const char* tag, int value, bool hex) {
  std::string text;
  CXmlNode::AppendIntText(text, value, hex);
  SetText(tag, text);
}

void CXmlWriteNode::SetFloat(const char* tag, float value, int decimals) {
  SetFormattedText(tag, text::kFixedTextCapacity,
                   [&](char* out) { return text::FormatFloatTextTo(out, value, decimals); });
}

void CXmlWriteNode::SetBool(const char* tag, bool value, int style) {
  SetText(tag, CXmlNode::BoolText(value, style));
}

void CXmlWriteNode::SetString(const char* tag, std::u16string_view text) {
  std::string converted;
  CXmlNode::AppendStringText(converted, text);
  SetText(tag, converted);
}

}  // namespace vek::app
