#pragma once
// CAnyContainer: the pointer-array list both programs keep their records in
// (programs, steps, setup memories, instrument errors, forms). The pointer
// array grows by GrowBy slots; elements never move, so a pointer taken with
// GetAt stays valid until the element is removed. An owning container deletes
// what it removes.
#include <climits>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vek::app {

template <class T, int N, bool bOwn>
class CAnyContainer {
  static_assert(N > 0, "growth step must be positive");

 public:
  CAnyContainer() = default;
  CAnyContainer(const CAnyContainer&) = delete;
  CAnyContainer& operator=(const CAnyContainer&) = delete;

  virtual ~CAnyContainer() { DeleteElements(); }

  // Appends at index Count. The element is the container's once this returns;
  // when growing throws, nothing was taken.
  virtual void Add(T* element) {
    if (m_Capacity <= m_Count) Grow();
    m_Items[m_Count++] = element;
  }

  // Inserts before the element at a valid index. Returns false (element stays
  // the caller's) for any other index, including Count: callers append with Add.
  virtual bool InsertAt(T* element, int index) {
    if (!IsValidIndex(index)) return false;
    if (m_Capacity <= m_Count) Grow();
    std::memmove(&m_Items[index + 1], &m_Items[index],
                 static_cast<std::size_t>(m_Count - index) * sizeof(T*));
    m_Items[index] = element;
    ++m_Count;
    return true;
  }

  virtual void RemoveAt(int index) {
    if (!IsValidIndex(index)) return;
    T* element = m_Items[index];
    std::memmove(&m_Items[index], &m_Items[index + 1],
                 static_cast<std::size_t>(m_Count - index - 1) * sizeof(T*));
    m_Items[--m_Count] = nullptr;
    if (m_Owns) delete element;
  }

  virtual void Remove(T* element) {
    int index = Find(element);
    if (index >= 0) RemoveAt(index);
  }

  // Deletes the elements (owning) last to first; the pointer array stays.
  virtual void RemoveAll() { DeleteElements(); }

  virtual T* GetAt(int index) const { return IsValidIndex(index) ? m_Items[index] : nullptr; }

  // Hands a new element over; the unique_ptr lets go only once it is stored.
  void Add(std::unique_ptr<T> element) {
    Add(element.get());
    element.release();
  }

  bool IsValidIndex(int index) const { return index >= 0 && index < m_Count; }

  int Find(const T* element) const {
    for (int i = 0; i < m_Count; ++i)
      if (GetAt(i) == element) return i;
    return -1;
  }

  T* ElementAt(int index) const { return IsValidIndex(index) ? GetAt(index) : nullptr; }

  int GetCount() const { return m_Count; }
  int GetCapacity() const { return m_Capacity; }
  int GetGrowBy() const { return m_GrowBy; }
  bool GetOwns() const { return m_Owns; }

  // Exchanges the contents of two containers of the same kind (used to
  // replace a whole set only after a complete read).
  void Swap(CAnyContainer& other) noexcept {
    std::swap(m_Capacity, other.m_Capacity);
    std::swap(m_Items, other.m_Items);
    std::swap(m_Count, other.m_Count);
  }

 protected:
  void Grow() {
    if (m_Capacity > INT_MAX - m_GrowBy) throw std::length_error("CAnyContainer");
    const int capacity = m_Capacity + m_GrowBy;
    auto items = std::make_unique<T*[]>(static_cast<std::size_t>(capacity));  // zero-filled
    if (m_Capacity > 0)
      std::memcpy(items.get(), m_Items.get(), static_cast<std::size_t>(m_Capacity) * sizeof(T*));
    m_Items = std::move(items);
    m_Capacity = capacity;
  }

 private:
  void DeleteElements() {
    while (m_Count > 0) {
      T* element = m_Items[--m_Count];
      m_Items[m_Count] = nullptr;
      if (m_Owns) delete element;  // a null slot is skipped by delete itself
    }
  }

  int m_GrowBy = N;
  int m_Capacity = 0;
  std::unique_ptr<T*[]> m_Items;
  bool m_Owns = bOwn;
  int m_Count = 0;
};

}  // namespace vek::app
