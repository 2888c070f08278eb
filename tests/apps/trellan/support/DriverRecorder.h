#pragma once
// A driver factory for tests that records the editor's driver calls in order:
// the real driver root (created through the COM core) behind proxies that log
// each call with the values passed in, e.g. "Step.put_Value(0.25)".
#include <charconv>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "com/activation.h"
#include "com/server.h"
#include "quelmorvek/quelmorvek.h"
#include "trellan/DriverAccess.h"

namespace vek::test {

class CallLog {
 public:
  CallLog() : m_State(std::make_shared<State>()) {}

  template <class... Args>
  void Add(std::u16string_view call, const Args&... args) {
    std::string entry = vek::com::Utf16ToUtf8(call);
    if constexpr (sizeof...(Args) > 0) {
      entry += '(';
      bool first = true;
      ((entry += first ? "" : ", ", entry += Text(args), first = false), ...);
      entry += ')';
    }
    Hook hook;
    {
      std::lock_guard lock(m_State->Mutex);
      m_State->Calls.push_back(entry);
      hook = m_State->OnCall;
    }
    if (hook) hook(entry);  // before the call goes on to the driver
  }

  // Runs on the calling thread for every call, before the driver gets it (a
  // test may hold an upload there).
  using Hook = std::function<void(const std::string& call)>;
  void SetHook(Hook hook) {
    std::lock_guard lock(m_State->Mutex);
    m_State->OnCall = std::move(hook);
  }

  std::vector<std::string> Calls() const {
    std::lock_guard lock(m_State->Mutex);
    return m_State->Calls;
  }
  void Clear() {
    std::lock_guard lock(m_State->Mutex);
    m_State->Calls.clear();
  }

 private:
  struct State {
    std::mutex Mutex;
    std::vector<std::string> Calls;
    Hook OnCall;
  };

  static std::string Text(BSTR text) { return "\"" + vek::com::BstrToUtf8(text) + "\""; }
  static std::string Text(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
  }
  template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
  static std::string Text(T value) {
    return std::to_string(static_cast<long long>(value));
  }

  std::shared_ptr<State> m_State;
};

// A proxy of class W around `real` asked for I; one reference for the caller.
template <class W, class I, class T>
W* Wrap(const vek::com::ComPtr<T>& real, const CallLog& log) {
  vek::com::ComPtr<I> inner;
  if (FAILED(real.template As<I>(&inner)) || !inner) return nullptr;
  W* proxy = new W(std::move(inner), log);
  proxy->AddRef();
  return proxy;
}

#include "DriverRecorderProxies.inc"

// Creates the real driver root and hands out its recording proxy.
inline trellan::DriverFactory RecordingDriverFactory(CallLog log) {
  return [log](vek::com::ComPtr<IQuelmorVek>* root) -> HRESULT {
    vek::com::ComPtr<IQuelmorVek> real;
    const HRESULT hr = trellan::CreateDriverRoot(&real);
    if (FAILED(hr)) return hr;
    root->Attach(Wrap<RecRoot, IQuelmorVek>(real, log));
    return *root ? S_OK : E_NOINTERFACE;
  };
}

}  // namespace vek::test
