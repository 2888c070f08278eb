/*
 * Provides one generic COM collection and the lookup and identity helpers it rests on. Interface
 * calls run inside Guard where they can throw, so the helpers report problems by throwing
 * ConfigError and Guard turns that into an HRESULT. Lookups go through FindPosition, which expects
 * the caller to hold the collection's lock; additions come either through Insert, which checks, or
 * Append, which does not. Names are read from the items at each lookup instead of being cached, so
 * a renamed item is found under its new name at once.
 */
#pragma once
// The store's collections: an ordered list of items answering by name or by
// 1-based position, with unique names (or, for published APIs, unique name,
// version and type).
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "com/server.h"
#include "config_error.h"

namespace vek::ivi {

// Left undefined on purpose of the lookup: an item type without a specialization below fails to
// compile as soon as its kind name is needed.
template <class Item>
struct ItemKind;
#define VEK_IVI_ITEM_KIND(Item, text) \
  template <>                         \
  struct ItemKind<Item> {             \
    static constexpr std::u16string_view kName = text; \
  }
VEK_IVI_ITEM_KIND(IIviPublishedAPI, u"published API");
VEK_IVI_ITEM_KIND(IIviPhysicalRange, u"physical range");
VEK_IVI_ITEM_KIND(IIviPhysicalName, u"physical name");
VEK_IVI_ITEM_KIND(IIviSoftwareModule, u"software module");
VEK_IVI_ITEM_KIND(IIviHardwareAsset, u"hardware asset");
VEK_IVI_ITEM_KIND(IIviVirtualRange, u"virtual range");
VEK_IVI_ITEM_KIND(IIviVirtualName, u"virtual name");
VEK_IVI_ITEM_KIND(IIviSession, u"session");
VEK_IVI_ITEM_KIND(IIviDriverSession, u"driver session");
VEK_IVI_ITEM_KIND(IIviLogicalName, u"logical name");
#undef VEK_IVI_ITEM_KIND

// The object's interface U, or null.
template <class U, class T>
vek::com::ComPtr<U> QueryAs(T* object) {
  // The result of QueryInterface is not examined; an unsupported interface shows up as a null
  // pointer, which callers must test.
  vek::com::ComPtr<U> out;
  if (object) object->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  return out;
}

template <class Item>
std::u16string NameOf(Item* item) {
  vek::com::Bstr name;
  vek::com::ThrowIfFailed<ConfigError>(item->get_Name(name.GetAddressOf()),
                                       u"Reading the name of a " + std::u16string(ItemKind<Item>::kName));
  return name.Str();
}

// The published APIs' identity: name, major and minor version and type.
struct ApiIdentity {
  std::u16string name;
  LONG major = 0;
  LONG minor = 0;
  std::u16string type;
  friend bool operator==(const ApiIdentity&, const ApiIdentity&) = default;
};
ApiIdentity IdentityOf(IIviPublishedAPI* api);

// Published APIs may share a name as long as version or type differs; for the other item types the
// name alone decides.
template <class Item>
bool SameIdentity(Item* a, Item* b) {
  if constexpr (std::is_same_v<Item, IIviPublishedAPI>)
    return IdentityOf(a) == IdentityOf(b);
  else
    return NameOf(a) == NameOf(b);
}

// Where index (a name or a 1-based position) is in items; throws E_IVICONFIG_NOT_FOUND.
template <class Item>
std::size_t FindPosition(const std::vector<vek::com::ComPtr<Item>>& items, const VARIANT& index) {
  const std::u16string kind(ItemKind<Item>::kName);
  // Text is taken as a name and never as a position, so the string "2" finds an item named "2",
  // not the second one. If Append has let in equal names, the first match wins.
  if (index.vt == VT_BSTR) {
    std::u16string_view name = vek::com::BstrView(index.bstrVal);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (NameOf(items[i].Get()) == name) return i;
    Fail(E_IVICONFIG_NOT_FOUND, u"There is no " + kind + u" named " + Quoted(name) + u".");
  }
  // Other types are converted to a LONG by VariantChangeType's rules: 2.5 rounds to position 2,
  // while an empty VARIANT becomes 0 and True becomes -1, which the range check then refuses.
  vek::com::Variant number;
  if (FAILED(VariantChangeType(&number, &index, 0, VT_I4)))
    Fail(DISP_E_TYPEMISMATCH, u"A " + kind + u" is chosen by its name or its position.");
  const LONG position = number.lVal;
  // The test for less than 1 comes first, so a negative position never reaches the cast to an
  // unsigned type, where it would turn into a huge number.
  if (position < 1 || static_cast<std::size_t>(position) > items.size()) {
    std::string text = "There is no " + vek::com::Utf16ToUtf8(kind) + " at position " +
                       std::to_string(position) + " (positions 1 to " + std::to_string(items.size()) + ").";
    Fail(E_IVICONFIG_NOT_FOUND, vek::com::Utf8ToUtf16(text));
  }
  return static_cast<std::size_t>(position - 1);
}

template <class CollectionInterface, class Item>
class Collection final
    : public vek::com::ComObject<Collection<CollectionInterface, Item>, CollectionInterface, ISupportErrorInfo> {
 public:
  using ItemPtr = vek::com::ComPtr<Item>;

  HRESULT get_Count(LONG* pVal) override {
    if (!pVal) return E_POINTER;
    std::lock_guard guard(lock_);
    *pVal = static_cast<LONG>(items_.size());
    return S_OK;
  }

  HRESULT get_Item(VARIANT varIndex, Item** pVal) override {
    return Guard(CollectionInterface::kIid, [&] {
      if (!pVal) return E_POINTER;
      *pVal = nullptr;
      // At returns a counted pointer, so the item stays alive here even if another thread removes
      // it from the list after the lock is released.
      return At(varIndex).CopyTo(pVal);
    });
  }

  HRESULT Add(Item* newItem) override {
    return Guard(CollectionInterface::kIid, [&] {
      Insert(ItemPtr(newItem));
      return S_OK;
    });
  }

  HRESULT Remove(VARIANT varIndex) override {
    return Guard(CollectionInterface::kIid, [&] {
      // One lock spans the search and the erase; otherwise another thread could shift the items
      // and the position would name a different one.
      std::lock_guard guard(lock_);
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(FindPosition(items_, varIndex)));
      return S_OK;
    });
  }

  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == CollectionInterface::kIid ? S_OK : S_FALSE;
  }

  // ---- for the store's own code (these throw ConfigError) ----

  ItemPtr At(const VARIANT& index) const {
    std::lock_guard guard(lock_);
    return items_[FindPosition(items_, index)];
  }

  // Appends after checking that the item is named and not yet present.
  void Insert(ItemPtr item) {
    const std::u16string kind(ItemKind<Item>::kName);
    if (!item) Fail(E_POINTER, u"No " + kind + u" was given.");
    // The name is checked before locking, as it needs nothing from the list. The lock below covers
    // both the duplicate search and the append, so two threads cannot add the same identity at
    // once.
    if (NameOf(item.Get()).empty()) Fail(E_IVICONFIG_NAME_REQUIRED, u"A " + kind + u" needs a name.");
    std::lock_guard guard(lock_);
    for (const ItemPtr& existing : items_) {
      if (SameIdentity(existing.Get(), item.Get()))
        Fail(E_IVICONFIG_DUPLICATE_NAME,
             u"There is already a " + kind + u" named " + Quoted(NameOf(item.Get())) + u".");
    }
    items_.push_back(std::move(item));
  }

  // Appends without checks, as a loaded file lists them.
  void Append(ItemPtr item) {
    std::lock_guard guard(lock_);
    items_.push_back(std::move(item));
  }

  // Removes the item that is the same object as item (by identity).
  bool RemoveObject(IUnknown* item) {
    std::lock_guard guard(lock_);
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if (SameObject(it->Get(), item)) {
        items_.erase(it);
        return true;
      }
    }
    return false;
  }

  // Returns a snapshot, so callers can walk the items and call into them without holding the
  // collection's lock.
  std::vector<ItemPtr> Items() const {
    std::lock_guard guard(lock_);
    return items_;
  }

  void Replace(std::vector<ItemPtr> items) {
    std::lock_guard guard(lock_);
    // The swap leaves the old items in the parameter, which is destroyed after the guard, so their
    // references are dropped outside the lock.
    items_.swap(items);
  }

 private:
  // COM guarantees a stable pointer only for IUnknown, so both sides are queried for it before
  // comparing. Two nulls do not count as the same object.
  static bool SameObject(IUnknown* a, IUnknown* b) {
    auto ua = QueryAs<IUnknown>(a), ub = QueryAs<IUnknown>(b);
    return ua && ua == ub;
  }

  // Held while items are asked for their names, and not recursive: an item's accessors must not
  // call back into the collection that holds it.
  mutable std::mutex lock_;
  std::vector<ItemPtr> items_;
};

using PublishedApiCollection = Collection<IIviPublishedAPIs, IIviPublishedAPI>;
using PhysicalRangeCollection = Collection<IIviPhysicalRanges, IIviPhysicalRange>;
using PhysicalNameCollection = Collection<IIviPhysicalNames, IIviPhysicalName>;
using SoftwareModuleCollection = Collection<IIviSoftwareModules, IIviSoftwareModule>;
using HardwareAssetCollection = Collection<IIviHardwareAssets, IIviHardwareAsset>;
using VirtualRangeCollection = Collection<IIviVirtualRanges, IIviVirtualRange>;
using VirtualNameCollection = Collection<IIviVirtualNames, IIviVirtualName>;
using SessionCollection = Collection<IIviSessions, IIviSession>;
using LogicalNameCollection = Collection<IIviLogicalNames, IIviLogicalName>;

}  // namespace vek::ivi
