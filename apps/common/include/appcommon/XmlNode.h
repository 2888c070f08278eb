#pragma once
// CXmlNode: a handle of one element of a loaded CXmlFile. Every value of the
// document formats is a child element whose text is the value; records are
// elements told apart by an `Index` attribute. Lookups search all descendants
// in document order; a null handle reads defaults and ignores writes. A node
// reads and takes new children in place; documents written from scratch go
// through CXmlWriter (XmlWriter.h) instead.
#include <pugixml.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek::app {

class CXmlFile;

// Boolean text styles of SetBool.
enum EBoolStyle : int { kBoolDigit = 0, kBoolOnOff = 1, kBoolYesNo = 2, kBoolTrueFalse = 3 };

class CXmlNode {
 public:
  CXmlNode() = default;
  CXmlNode(pugi::xml_node element, CXmlFile* file) : element_(element), file_(file) {}

  bool IsNull() const { return !element_; }
  explicit operator bool() const { return !IsNull(); }
  pugi::xml_node Element() const { return element_; }

  // --- lookups --------------------------------------------------------------
  int CountChildren(const char* tag) const;
  // index < 0: the first element with the tag. index >= 0: the first whose
  // Index attribute reads as index; an element without Index ends the search.
  CXmlNode FindChild(const char* tag, int index) const;
  // FindChild for each of the indices first .. first+count-1 in one pass.
  // With skipUnindexed an element without Index is passed over.
  std::vector<CXmlNode> FindIndexedChildren(const char* tag, int first, int count,
                                            bool skipUnindexed) const;
  // The first descendant for each tag, in one pass (null where none).
  void FindFirstOfEach(std::span<const char* const> tags, std::span<CXmlNode> found) const;
  // Copies of the texts of every element with the tag, as they stand (a
  // backslash-n stays; only GetString reads it as a line break).
  int GetChildTexts(const char* tag, std::vector<std::u16string>& texts) const;
  // Calls f(std::string_view utf8Text) for every element with the tag, in order.
  template <class F>
  void ForEachChildText(const char* tag, F&& f) const;

  CXmlNode AddChild(const char* tag, int index);

  // --- typed values of child elements -----------------------------------------
  int GetInt(const char* tag, int def) const;
  float GetFloat(const char* tag, float def) const;
  bool GetBool(const char* tag, bool def) const;
  std::u16string GetString(const char* tag) const;

  // The same conversions of this element's own text; def for a null handle.
  int TextAsInt(int def) const;
  float TextAsFloat(float def) const;
  bool TextAsBool(bool def) const;
  std::u16string TextAsString() const;

  // Each setter appends a new child element (never replaces one).
  void SetInt(const char* tag, int value, bool hex = false);
  void SetFloat(const char* tag, float value, int decimals);
  void SetBool(const char* tag, bool value, int style);
  void SetString(const char* tag, std::u16string_view text);
  // Appends a child whose text is already in its file form (UTF-8).
  void SetText(const char* tag, std::string_view text);

  // Conversions of file texts, shared by the getters.
  static int IntFromText(std::string_view text);
  static float FloatFromText(std::string_view text);
  static bool BoolFromText(std::string_view text);
  static std::u16string StringFromText(std::string_view text);
  static void AppendStringText(std::string& out, std::u16string_view text);
  // The file forms of the setters: "%d", or "0x%04x" with hex; the word pair
  // of a EBoolStyle (empty for any other style).
  static void AppendIntText(std::string& out, int value, bool hex);
  static std::string_view BoolText(bool value, int style);

  // The text of an element: its character data at any depth, in order.
  static std::string_view ElementText(pugi::xml_node element, std::string& scratch);
  // Calls f(pugi::xml_node) for every node below root in document order
  // until f returns false.
  template <class F>
  static void ForEachDescendant(pugi::xml_node root, F&& f);
  static bool HasTag(pugi::xml_node node, const char* tag);

 private:
  friend class CXmlFile;
  pugi::xml_node FirstDescendant(const char* tag) const;

  pugi::xml_node element_;
  CXmlFile* file_ = nullptr;
};

template <class F>
void CXmlNode::ForEachDescendant(pugi::xml_node root, F&& f) {
  // Depth first in document order, as xml_node::traverse visits, without its
  // virtual call per node: the document walks here are the readers' hot path.
  pugi::xml_node node = root.first_child();
  while (node) {
    if (!f(node)) return;
    pugi::xml_node next = node.first_child();
    while (!next) {
      next = node.next_sibling();
      if (next) break;
      node = node.parent();
      if (!node || node == root) return;
    }
    node = next;
  }
}

template <class F>
void CXmlNode::ForEachChildText(const char* tag, F&& f) const {
  if (!element_) return;
  std::string scratch;
  ForEachDescendant(element_, [&](pugi::xml_node node) {
    if (HasTag(node, tag)) f(ElementText(node, scratch));
    return true;
  });
}

}  // namespace vek::app
