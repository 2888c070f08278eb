/*
 * Merges three XML texts of one store: the one loaded earlier, the one to be saved now and the one
 * the file holds at present. Each collection becomes a list of keyed items with their raw text,
 * and comparing ours with the loaded text tells which items this process touched. Those are taken
 * from ours and the rest from the file, collection by collection, into a new document.
 */
#include "store_merge.h"

#include <pugixml.hpp>

#include <map>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::ivi {
namespace {

// One collection of the file for merging: its items by key, in file order.
struct MergeItems {
  // The nodes are handles into the parsed document, which must outlive this struct.
  std::vector<std::pair<std::string, pugi::xml_node>> order;
  std::map<std::string, std::string> text;
};

// Name "A", version 1.2 and type "IVI-C" give "A\n1\n2\nIVI-C"; other items use the bare name. An
// absent attribute counts as empty text.
std::string ItemKey(pugi::xml_node node) {
  std::string key = node.attribute("name").value();
  // A published API is one name in several versions and types.
  if (std::string_view(node.name()) == "PublishedAPI")
    key += std::string("\n") + node.attribute("majorVersion").value() + "\n" +
           node.attribute("minorVersion").value() + "\n" + node.attribute("type").value();
  return key;
}

MergeItems ItemsOfCollection(pugi::xml_node root, const char* collection) {
  MergeItems items;
  for (pugi::xml_node node : root.child(collection).children()) {
    if (node.type() != pugi::node_element) continue;
    std::ostringstream text;
    // Raw printing leaves out indentation, so a file that was merely laid out differently compares
    // equal.
    node.print(text, "", pugi::format_raw);
    std::string key = ItemKey(node);
    // When a key repeats, the first item wins and later ones are dropped. The map copies the key,
    // so it can still be moved afterwards.
    if (items.text.emplace(key, text.str()).second) items.order.emplace_back(std::move(key), node);
  }
  return items;
}

constexpr const char* kCollections[] = {"PublishedAPIs", "SoftwareModules", "HardwareAssets", "Sessions",
                                        "LogicalNames"};

// The same root element with the same format version.
bool SameForm(pugi::xml_node a, pugi::xml_node b) {
  return std::string_view(a.name()) == b.name() &&
         std::string_view(a.attribute("formatVersion").value()) == b.attribute("formatVersion").value();
}

}  // namespace

std::optional<std::string> MergeStoreTexts(const std::string& base, const std::string& ours,
                                           const std::string& theirs, std::string* conflict) {
  pugi::xml_document base_doc, ours_doc, theirs_doc;
  auto parse = [](pugi::xml_document& doc, const std::string& text) {
    return static_cast<bool>(doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8));
  };
  // A damaged file on disk, or one of another form, has nothing worth keeping.
  if (!parse(base_doc, base) || !parse(ours_doc, ours) || !parse(theirs_doc, theirs) ||
      !SameForm(ours_doc.document_element(), theirs_doc.document_element()))
    return std::nullopt;

  pugi::xml_document merged;
  pugi::xml_node declaration = merged.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = merged.append_copy(ours_doc.document_element());
  // Empties the copied root but keeps its attributes, formatVersion among them. The next sibling
  // is fetched first because removal invalidates the child.
  for (pugi::xml_node child = root.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    root.remove_child(child);
    child = next;
  }
  for (const char* collection : kCollections) {
    const MergeItems b = ItemsOfCollection(base_doc.document_element(), collection);
    const MergeItems o = ItemsOfCollection(ours_doc.document_element(), collection);
    const MergeItems t = ItemsOfCollection(theirs_doc.document_element(), collection);
    auto text_of = [](const MergeItems& items, const std::string& key) -> const std::string* {
      auto it = items.text.find(key);
      return it == items.text.end() ? nullptr : &it->second;
    };
    // Ours changed an item when it added, edited or removed it since loading.
    auto changed_by_us = [&](const std::string& key) {
      const std::string* mine = text_of(o, key);
      const std::string* loaded = text_of(b, key);
      return (mine == nullptr) != (loaded == nullptr) || (mine && *mine != *loaded);
    };
    pugi::xml_node out = root.append_child(collection);
    for (const auto& [key, node] : t.order) {
      // Both added an item of this name, each its own: neither may silently win.
      const std::string* mine = text_of(o, key);
      // Identical additions pass. Without a `conflict` pointer ours wins, as it does when both
      // sides edited a loaded item.
      if (conflict && mine && !text_of(b, key) && *mine != *text_of(t, key)) {
        *conflict = std::string(node.name()) + " \"" + node.attribute("name").value() + "\"";
        return std::nullopt;
      }
      if (!changed_by_us(key)) {
        out.append_copy(node);
      } else if (text_of(o, key)) {
        // Our version takes the place theirs had in the file. An item we removed matches neither
        // branch and so disappears.
        for (const auto& [our_key, our_node] : o.order)
          if (our_key == key) out.append_copy(our_node);
      }
    }
    // If base holds A, ours A and B, and theirs nothing, B is added while A stays removed. Had we
    // edited A, it would come back.
    for (const auto& [key, node] : o.order)
      if (!text_of(t, key) && changed_by_us(key)) out.append_copy(node);
  }
  std::ostringstream text;
  merged.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

}  // namespace vek::ivi
