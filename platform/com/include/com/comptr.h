/*
 * Holds one counted reference to a COM interface and releases it on destruction or reassignment.
 * Copies add a reference and moves transfer it, while assignments from a pointer build a temporary
 * and swap, leaving the old reference to the temporary's destructor. Conversion to another
 * interface goes through QueryInterface, whose result already carries its own reference.
 */
#pragma once
// A reference-holding interface pointer.
#include <utility>

#include "com/unknown.h"

namespace vek::com {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference of its own, so an object that starts at count 0, as ComObject does, reaches 1
  // here. A pointer whose reference is already owned belongs in Attach instead.
  ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& o) {
    // The new reference is taken before the old one is released, so assigning a pointer to itself
    // cannot destroy the object in between.
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(T* p) {
    ComPtr(p).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases what is held and gives the address for an out parameter.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  // Unlike ReleaseAndGetAddressOf, keeps what is held; a callee that overwrites a non-null pointer
  // here loses that reference.
  T** GetAddressOf() { return &p_; }

  void Reset() {
    // The member is cleared before Release, so a destructor that leads back to this pointer finds
    // it null.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Takes over a reference without AddRef.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without Release.
  T* Detach() { return std::exchange(p_, nullptr); }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // Adds a reference for an out parameter.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p_;
    if (p_) p_->AddRef();
    return S_OK;
  }
  template <class U>
  HRESULT CopyTo(U** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An empty pointer fails here, while the overload for T itself hands out null with S_OK.
    return p_ ? p_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out)) : E_POINTER;
  }
  template <class U>
  HRESULT As(ComPtr<U>* out) const {
    if (!out) return E_POINTER;
    out->Reset();
    if (!p_) return E_POINTER;
    return p_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out->ReleaseAndGetAddressOf()));
  }
  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    // The HRESULT is dropped; a failed query shows only as an empty result.
    As(&out);
    return out;
  }

  friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const ComPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace vek::com
