/*
 * Reads and writes typed values on the elements of a pugixml tree. Lookups walk all descendants of
 * an element, not just its direct children, with a callback that returns false to end the walk. A
 * failed lookup gives a null node, on which reads return the caller's default or an empty string
 * and writes do nothing, so search and conversion chain without tests. Setters append a new child
 * on each call and never replace one with the same tag.
 */
#include "appcommon/XmlNode.h"

#include <array>
#include <cstring>
#include <limits>

#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "appcommon/XmlFile.h"

namespace vek::app {
using namespace vek::text;
namespace {

constexpr const char* kIndexAttribute = "Index";

// Texts of SetBool by style: true text, false text.
constexpr std::array<std::array<std::string_view, 2>, 4> kBoolTexts{{
    {"1", "0"},
    {"ON", "OFF"},
    {"YES", "NO"},
    {"TRUE", "FALSE"},
}};

constexpr std::array<std::string_view, 3> kTruePrefixes{"TRUE", "YES", "ON"};

// The prefix must be in upper case, since only the text is folded.
bool StartsWithUpper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool CXmlNode::HasTag(pugi::xml_node node, const char* tag) {
  // Elements are the only named nodes of our documents: the parse keeps no
  // declaration, processing instruction or document type, and character data
  // has no name.
  return std::strcmp(node.name(), tag) == 0;
}

// The view returned points into the tree or into scratch, so it holds only while scratch lives
// unchanged and the node is not altered.
std::string_view CXmlNode::ElementText(pugi::xml_node element, std::string& scratch) {
  // A parsed element may hold its leading text as its own value; a built one
  // holds it in a character-data child.
  const char* own = element.value();
  const pugi::xml_node first = element.first_child();
  if (!first) return own;
  // A lone child without children of its own holds the whole text, so its value is returned
  // without a copy. This is the form SetText builds.
  if (*own == '\0' && !first.next_sibling() && !first.first_child()) return first.value();
  // Otherwise the text is gathered from the whole subtree: for an element with "ab", a nested
  // element with "cd" and then "ef", the result is "abcdef". The type check keeps the values of
  // other node kinds, such as comments, out.
  scratch.assign(own);
  ForEachDescendant(element, [&](pugi::xml_node node) {
    const pugi::xml_node_type type = node.type();
    if (type == pugi::node_pcdata || type == pugi::node_cdata || type == pugi::node_element)
      scratch.append(node.value());
    return true;
  });
  return scratch;
}

pugi::xml_node CXmlNode::FirstDescendant(const char* tag) const {
  pugi::xml_node found;
  if (!element_) return found;
  ForEachDescendant(element_, [&](pugi::xml_node node) {
    if (!HasTag(node, tag)) return true;
    found = node;
    return false;
  });
  return found;
}

int CXmlNode::CountChildren(const char* tag) const {
  int count = 0;
  if (!element_) return 0;
  ForEachDescendant(element_, [&](pugi::xml_node node) {
    if (HasTag(node, tag)) ++count;
    return true;
  });
  return count;
}

// A negative index takes the first element with the tag, whatever its Index. Otherwise one slot is
// requested, so front() has an entry, null when nothing matched.
CXmlNode CXmlNode::FindChild(const char* tag, int index) const {
  if (index < 0) return CXmlNode(FirstDescendant(tag), file_);
  return FindIndexedChildren(tag, index, 1, false).front();
}

// Returns exactly count entries, with slot i for the element whose Index is first + i and null
// where there is none. With first 5 and count 3, an Index of 6 lands in slot 1 and an Index of 9
// is passed over.
std::vector<CXmlNode> CXmlNode::FindIndexedChildren(const char* tag, int first, int count,
                                                    bool skipUnindexed) const {
  std::vector<CXmlNode> found(static_cast<std::size_t>(count > 0 ? count : 0));
  if (!element_ || count <= 0) return found;
  int missing = count;
  ForEachDescendant(element_, [&](pugi::xml_node node) {
    if (!HasTag(node, tag)) return true;
    const pugi::xml_attribute attribute = node.attribute(kIndexAttribute);
    if (!attribute) return skipUnindexed;  // without Index the search ends
    // Subtracted in long long, as an Index read from a file can be far enough from first to
    // overflow an int.
    const long long slot = static_cast<long long>(ParseLong(attribute.value(), 10)) - first;
    if (slot >= 0 && slot < count) {
      CXmlNode& entry = found[static_cast<std::size_t>(slot)];
      // With a repeated Index the first element met keeps the slot, and missing falls only once.
      if (entry.IsNull()) {
        entry = CXmlNode(node, file_);
        --missing;
      }
    }
    return missing > 0;
  });
  return found;
}

// Serves several tags in one walk that ends once each has its element. Entries of found beyond the
// number of tags are left null.
void CXmlNode::FindFirstOfEach(std::span<const char* const> tags, std::span<CXmlNode> found) const {
  for (CXmlNode& entry : found) entry = CXmlNode();
  if (!element_) return;
  const std::size_t wanted = tags.size() < found.size() ? tags.size() : found.size();
  std::size_t missing = wanted;
  ForEachDescendant(element_, [&](pugi::xml_node node) {
    const char* name = node.name();
    if (*name == '\0') return true;
    for (std::size_t i = 0; i < wanted; ++i) {
      // Filled entries are passed over and a node fills one entry at most, so a tag listed twice
      // receives the first and the second element of that name.
      if (found[i].IsNull() && std::strcmp(name, tags[i]) == 0) {
        found[i] = CXmlNode(node, file_);
        --missing;
        break;
      }
    }
    return missing > 0;
  });
}

int CXmlNode::GetChildTexts(const char* tag, std::vector<std::u16string>& texts) const {
  texts.clear();
  ForEachChildText(tag, [&](std::string_view text) { texts.push_back(FromUtf8(text)); });
  return static_cast<int>(texts.size());
}

// A negative index adds the element without an Index attribute; FindIndexedChildren then skips it
// or stops at it, as its caller chooses.
CXmlNode CXmlNode::AddChild(const char* tag, int index) {
  if (!element_) return CXmlNode();
  pugi::xml_node child = element_.append_child(tag);
  if (index >= 0) {
    // Leaves ample room for the digits of an int and the terminator written below.
    std::array<char, 24> digits;
    char* end = FormatDecimalTo(digits.data(), index);
    *end = '\0';
    child.append_attribute(kIndexAttribute).set_value(digits.data());
  }
  return CXmlNode(child, file_);
}

// --- conversions --------------------------------------------------------------

int CXmlNode::IntFromText(std::string_view text) {
  // The prefix is cut off before the base 16 read: "0x1F" gives 31. Only a small x is recognized.
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') return ParseLong(text.substr(2), 16);
  return ParseLong(text, 10);
}

float CXmlNode::FloatFromText(std::string_view text) {
  CTextScanner scan(text);
  float value = 0.0f;
  // Unreadable text becomes NaN, not the caller's default, which TextAsFloat keeps for a missing
  // element.
  if (!scan.Float(value, true)) return std::numeric_limits<float>::quiet_NaN();
  return value;
}

// The words are matched as prefixes in any case, so "Yes" and "on" are true; other text is true
// when it reads as a non-zero number.
bool CXmlNode::BoolFromText(std::string_view text) {
  for (std::string_view prefix : kTruePrefixes)
    if (StartsWithUpper(text, prefix)) return true;
  return ParseLong(text, 10) != 0;
}

std::u16string CXmlNode::StringFromText(std::string_view text) {
  std::u16string value = FromUtf8(text);
  // Backslash-n pairs back to CR LF, in place (same length).
  for (std::size_t i = 0; i + 1 < value.size(); ++i) {
    if (value[i] == u'\\' && value[i + 1] == u'n') {
      value[i] = u'\r';
      value[i + 1] = u'\n';
      // Steps over the line feed just written.
      ++i;
    }
  }
  return value;
}

// The inverse of StringFromText. For a, CR, LF, b the pair at 1 sends out "a" and the
// two-character mark, start moves to 3, and the last append adds "b". A CR or LF standing alone is
// copied as it is.
void CXmlNode::AppendStringText(std::string& out, std::u16string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') {
      AppendUtf8(out, text.substr(start, i - start));
      out.append("\\n");
      start = i + 2;
      ++i;
    }
  }
  AppendUtf8(out, text.substr(start));
}

// The default covers a missing element only; one that is present but empty goes through the
// conversion.
int CXmlNode::TextAsInt(int def) const {
  if (!element_) return def;
  std::string scratch;
  return IntFromText(ElementText(element_, scratch));
}

float CXmlNode::TextAsFloat(float def) const {
  if (!element_) return def;
  std::string scratch;
  return FloatFromText(ElementText(element_, scratch));
}

bool CXmlNode::TextAsBool(bool def) const {
  if (!element_) return def;
  std::string scratch;
  return BoolFromText(ElementText(element_, scratch));
}

std::u16string CXmlNode::TextAsString() const {
  if (!element_) return {};
  std::string scratch;
  return StringFromText(ElementText(element_, scratch));
}

int CXmlNode::GetInt(const char* tag, int def) const {
  return CXmlNode(FirstDescendant(tag), file_).TextAsInt(def);
}

float CXmlNode::GetFloat(const char* tag, float def) const {
  return CXmlNode(FirstDescendant(tag), file_).TextAsFloat(def);
}

bool CXmlNode::GetBool(const char* tag, bool def) const {
  return CXmlNode(FirstDescendant(tag), file_).TextAsBool(def);
}

std::u16string CXmlNode::GetString(const char* tag) const {
  return CXmlNode(FirstDescendant(tag), file_).TextAsString();
}

// --- setters -------------------------------------------------------------------

void CXmlNode::SetText(const char* tag, std::string_view text) {
  if (!element_) return;
  pugi::xml_node child = element_.append_child(tag);
  // Empty text leaves the element without a child, which ElementText reads back as empty.
  if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
}

void CXmlNode::AppendIntText(std::string& out, int value, bool hex) {
  if (hex) {
    out.append("0x");
    AppendHex(out, static_cast<std::uint32_t>(value), 4, false);
  } else {
    AppendDecimal(out, value);
  }
}

// An unknown style gives empty text, so SetBool then writes an element without content. The true
// text of each known style is read back as true by BoolFromText.
std::string_view CXmlNode::BoolText(bool value, int style) {
  if (style < 0 || style >= static_cast<int>(kBoolTexts.size())) return {};
  return kBoolTexts[static_cast<std::size_t>(style)][value ? 0 : 1];
}

void CXmlNode::SetInt(const char* tag, int value, bool hex) {
  std::string text;
  AppendIntText(text, value, hex);
  SetText(tag, text);
}

void CXmlNode::SetFloat(const char* tag, float value, int decimals) {
  std::array<char, kFixedTextCapacity> buffer;
  char* end = FormatFloatTextTo(buffer.data(), value, decimals);
  SetText(tag, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())));
}

void CXmlNode::SetBool(const char* tag, bool value, int style) { SetText(tag, BoolText(value, style)); }

void CXmlNode::SetString(const char* tag, std::u16string_view text) {
  std::string converted;
  AppendStringText(converted, text);
  SetText(tag, converted);
}

}  // namespace vek::app
