#pragma once
// The driver's fixed-capacity lists: CCollection owns plain elements,
// CNamedCollection adds a lookup by name (ignoring letter case), CComCollection
// holds COM objects by reference. Positions passed to InsertAt and RemoveAt are
// in the list's index base B (0 or 1); Count() and GetAt() use array indexes.
#include <memory>
#include <string_view>

#include "framework/text.h"

template <class T, int N, int B>
class CCollection {
  static_assert(N > 0 && (B == 0 || B == 1));

 public:
  static constexpr int kCapacity = N;
  static constexpr int kIndexBase = B;

  CCollection() : m_items(new T*[N]()) {}
  CCollection(const CCollection&) = delete;
  CCollection& operator=(const CCollection&) = delete;
  virtual ~CCollection() { ClearOwned(); }

  // Appends; a null element or a full list gives false and the caller keeps
  // the element.
  virtual bool Add(T* element) {
    if (!element || m_count >= N) return false;
    m_items[m_count++] = element;
    return true;
  }

  // Inserts before the element at `position`; past the end appends.
  virtual bool InsertAt(T* element, int position) {
    const long long index = static_cast<long long>(position) - B;
    if (index < 0 || !element || m_count >= N) return false;
    if (index >= m_count) return Add(element);
    for (int i = m_count; i > index; --i) m_items[i] = m_items[i - 1];
    m_items[index] = element;
    ++m_count;
    return true;
  }

  virtual bool RemoveAt(int position) {
    const long long index = static_cast<long long>(position) - B;
    if (index < 0 || index >= m_count) return false;
    T* removed = m_items[index];
    for (int i = static_cast<int>(index); i + 1 < m_count; ++i) m_items[i] = m_items[i + 1];
    m_items[--m_count] = nullptr;
    Dispose(removed);
    return true;
  }

  virtual void RemoveAll() { ClearOwned(); }

  int Count() const { return m_count; }
  // By array index (0 .. Count()-1); null outside.
  T* GetAt(int index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }
  T* operator[](int index) const { return GetAt(index); }
  T* const* begin() const { return m_items.get(); }
  T* const* end() const { return m_items.get() + m_count; }

 protected:
  // Takes the elements out without deleting them (for derived lists that
  // dispose of elements differently).
  template <class Fn>
  void DrainEach(Fn fn) {
    while (m_count > 0) {
      T* element = m_items[--m_count];
      m_items[m_count] = nullptr;
      fn(element);
    }
  }
  virtual void Dispose(T* element) { delete element; }

  std::unique_ptr<T*[]> m_items;
  int m_count = 0;

 private:
  // Deletes from the first element to the last, as the list is kept.
  void ClearOwned() {
    for (int i = 0; i < m_count; ++i) {
      T* element = m_items[i];
      m_items[i] = nullptr;
      delete element;
    }
    m_count = 0;
  }
};

// Elements expose Name() returning any string view-convertible text.
template <class T, int N, int B>
class CNamedCollection : public CCollection<T, N, B> {
 public:
  // The first element, from the start, whose name equals `name` ignoring
  // letter case (ASCII); null when none.
  template <class S>
  T* Find(const S& name) const {
    const auto wanted = quvek::text::AsView(name);
    for (int i = 0; i < this->m_count; ++i) {
      T* element = this->m_items[i];
      if (element && quvek::text::EqualsNoCase(quvek::text::AsView(element->Name()), wanted))
        return element;
    }
    return nullptr;
  }
};

// Holds one reference per element: Add and InsertAt take one, RemoveAt,
// RemoveAll and the destructor release it.
template <class T, int N, int B>
class CComCollection : public CCollection<T, N, B> {
  using Base = CCollection<T, N, B>;

 public:
  ~CComCollection() override { ReleaseAll(); }

  bool Add(T* element) override {
    if (!Base::Add(element)) return false;
    element->AddRef();
    return true;
  }
  bool InsertAt(T* element, int position) override {
    if (!Base::InsertAt(element, position)) return false;
    element->AddRef();
    return true;
  }
  void RemoveAll() override { ReleaseAll(); }

 protected:
  void Dispose(T* element) override { element->Release(); }

 private:
  void ReleaseAll() {
    // Released first to last, like the plain list deletes.
    const int count = this->m_count;
    std::unique_ptr<T*[]> taken(new T*[count > 0 ? count : 1]());
    for (int i = 0; i < count; ++i) taken[i] = this->m_items[i];
    this->DrainEach([](T*) {});
    for (int i = 0; i < count; ++i) taken[i]->Release();
  }
};

class CInstrumentIo;
class CDriverSession;

// Back pointers (not owned) of a driver sub-object to the I/O session, the
// driver session and the root object. Classes with children override Attach
// to attach them too.
template <class Root>
class CHierarchyBase {
 public:
  virtual ~CHierarchyBase() = default;
  virtual void Attach(CInstrumentIo* io, CDriverSession* session, Root* root) {
    m_pIo = io;
    m_pSession = session;
    m_pRoot = root;
  }
  CDriverSession* Session() const { return m_pSession; }
  Root* RootObject() const { return m_pRoot; }

 protected:
  CInstrumentIo* m_pIo = nullptr;
  CDriverSession* m_pSession = nullptr;
  Root* m_pRoot = nullptr;
};

// Adds the owning channel.
template <class Root, class Input>
class CHierarchyBase2 : public CHierarchyBase<Root> {
 public:
  using CHierarchyBase<Root>::Attach;
  virtual void Attach(CInstrumentIo* io, CDriverSession* session, Root* root, Input* input) {
    CHierarchyBase<Root>::Attach(io, session, root);
    m_pInput = input;
  }

 protected:
  Input* m_pInput = nullptr;
};

// Adds the owning channel and the owning program.
template <class Root, class Input, class Program>
class CHierarchyBase3 : public CHierarchyBase2<Root, Input> {
 public:
  using CHierarchyBase2<Root, Input>::Attach;
  virtual void Attach(CInstrumentIo* io, CDriverSession* session, Root* root, Input* input,
                      Program* program) {
    CHierarchyBase2<Root, Input>::Attach(io, session, root, input);
    m_pProgram = program;
  }

 protected:
  Program* m_pProgram = nullptr;
};
