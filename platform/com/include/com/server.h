#pragma once
// Small templates for writing COM servers: an object root answering
// QueryInterface from its interface list (base interfaces included, and an
// optional hook to pass an IID on to a child object), a class factory, the
// per-module lock count behind DllCanUnloadNow, and the export table helper.
//
// Component modules are built with hidden visibility (vek_add_com_module), so
// each has its own ModuleState; VEK_DEFINE_COM_MODULE() defines it once per module.
#include <atomic>
#include <new>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "com/activation.h"

#define VEK_EXPORT __attribute__((visibility("default")))

namespace vek::com {

// Objects alive and explicit LockServer calls in one module.
class ModuleState {
 public:
  void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
  void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  long Count() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<long> count_{0};
};

// Defined by VEK_DEFINE_COM_MODULE() in each module (and in each test program
// that hosts objects directly).
ModuleState& ThisModule();

#define VEK_DEFINE_COM_MODULE()                 \
  ::vek::com::ModuleState& ::vek::com::ThisModule() { \
    static ::vek::com::ModuleState state;         \
    return state;                                 \
  }

namespace detail {
template <class I>
concept HasBase = requires { typename I::Base; };

// Answers riid for I or any interface I derives from (declared with `using Base = ...;`).
template <class I>
void* FindInChain(I* p, REFIID riid) {
  if (riid == I::kIid) return p;
  if constexpr (HasBase<I>) {
    using B = typename I::Base;
    if constexpr (!std::is_same_v<B, IUnknown>) return FindInChain<B>(static_cast<B*>(p), riid);
  }
  return nullptr;
}
}  // namespace detail

// Derived : public ComObject<Derived, IFoo, IBar, ...>
// The first interface also serves IUnknown. Override QueryOther to hand an IID
// on to another object (for example a child that implements it).
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0);
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  ComObject() { ThisModule().Lock(); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() { ThisModule().Unlock(); }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    void* found = nullptr;
    if (riid == IUnknown::kIid) {
      found = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      ((found = found ? found : detail::FindInChain<Interfaces>(static_cast<Interfaces*>(this), riid)),
       ...);
    }
    if (!found) return QueryOther(riid, object);
    AddRef();
    *object = found;
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_relaxed) + 1); }
  ULONG Release() override {
    long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

 private:
  std::atomic<long> refs_{0};
};

// Creates an object of T (reference count 1 in the result).
template <class T, class... Args>
ComPtr<T> MakeObject(Args&&... args) {
  return ComPtr<T>(new T(std::forward<Args>(args)...));
}

// Creates T and asks it for riid; constructor failures become HRESULTs.
template <class T>
HRESULT CreateObject(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  try {
    ComPtr<T> obj = MakeObject<T>();
    return obj->QueryInterface(riid, object);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

using CreatorFn = HRESULT (*)(REFIID riid, void** object);

class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(CreatorFn creator) : creator_(creator) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object) *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return creator_(riid, object);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ThisModule().Lock();
    else
      ThisModule().Unlock();
    return S_OK;
  }

 private:
  CreatorFn creator_;
};

// One creatable class of a module.
struct ClassEntry {
  CLSID clsid;
  CreatorFn create;
};

// The body of a module's DllGetClassObject.
inline HRESULT GetClassObjectFromTable(std::span<const ClassEntry> table, REFCLSID clsid,
                                       REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  for (const auto& entry : table) {
    if (entry.clsid == clsid) {
      try {
        return MakeObject<ClassFactory>(entry.create)->QueryInterface(riid, object);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The body of a module's DllCanUnloadNow.
inline HRESULT CanUnloadModule() { return ThisModule().Count() == 0 ? S_OK : S_FALSE; }

}  // namespace vek::com

// A module's DllGetClassObject over its table of creatable classes, and its
// DllCanUnloadNow; the module writes its own registration entry points.
#define VEK_DEFINE_CLASS_OBJECTS(table)                                                         \
  extern "C" VEK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) { \
    return ::vek::com::GetClassObjectFromTable(table, clsid, riid, object);                     \
  }                                                                                             \
  extern "C" VEK_EXPORT HRESULT DllCanUnloadNow() { return ::vek::com::CanUnloadModule(); }
