#pragma once
// The driver's one internal exception and the reporter that turns it into an
// HRESULT with COM error information at each COM method.
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <string_view>

#include "com/guid.h"
#include "com/hresult.h"
#include "ivi/ividriver.h"

// A failure inside the driver: an HRESULT and an optional message (copies
// share the message). Thrown by value, caught by reference.
class CViException {
 public:
  explicit CViException(HRESULT hr) : m_hr(hr) {}
  CViException(HRESULT hr, std::u16string_view message)
      : m_hr(hr), m_message(std::make_shared<const std::u16string>(message)) {}
  CViException(HRESULT hr, const char16_t* message)
      : m_hr(hr), m_message(message ? std::make_shared<const std::u16string>(message) : nullptr) {}

  HRESULT Code() const { return m_hr; }
  bool HasMessage() const { return m_message != nullptr; }
  // Empty when there is no message.
  std::u16string_view Message() const { return m_message ? std::u16string_view(*m_message) : std::u16string_view(); }

  // What the library below said beyond its code (the VISA library names the
  // resource, the system's cause and what to do); the description shows it
  // on a line of its own after the code's text. Empty when there is none.
  CViException& WithCause(std::u16string_view cause) {
    m_cause = cause.empty() ? nullptr : std::make_shared<const std::u16string>(cause);
    return *this;
  }
  std::u16string_view Cause() const { return m_cause ? std::u16string_view(*m_cause) : std::u16string_view(); }

 private:
  HRESULT m_hr;
  std::shared_ptr<const std::u16string> m_message;
  std::shared_ptr<const std::u16string> m_cause;
};

// The process-wide component name used in error descriptions ("QuelmorVek",
// set by the root's constructor). Set once; later calls change nothing.
void SetComponentName(std::u16string_view name);
std::u16string GetComponentName();

// The error source of every description the driver sets.
inline constexpr std::u16string_view kErrorSource = u"QuelmorVek.DLL";

// Category ("IVI Error", "VISA Warning", ...) and text of a code; `values`
// fill the "%s" of the text in order, as plain text (a missing value is empty
// text). Without values the exception's message, if it has one, is the value.
// A driver-specific code (0x80044000 group) with a message shows the message
// as it is.
std::u16string ErrorCategory(HRESULT hr);
std::u16string ErrorText(const CViException& e, std::initializer_list<std::u16string_view> values = {});
// "<category> in the method "<method>" in the component "<component>".\n<text>",
// followed by "\n<cause>" when the exception carries one.
std::u16string ErrorDescription(const CViException& e, std::u16string_view method,
                                std::initializer_list<std::u16string_view> values = {});

// The extra text of a refused argument: "<value> as <name> param".
inline std::u16string ParamText(std::u16string_view value, std::u16string_view name) {
  return std::u16string(value) + u" as " + std::u16string(name) + u" param";
}

// Sets the thread's error information for the exception (source, description,
// interface) and returns its HRESULT; S_OK and S_FALSE set nothing.
HRESULT ReportError(const CViException& e, REFIID iid, std::u16string_view method,
                    std::initializer_list<std::u16string_view> values = {});
inline HRESULT ReportError(HRESULT hr, REFIID iid, std::u16string_view method,
                           std::initializer_list<std::u16string_view> values = {}) {
  return ReportError(CViException(hr), iid, method, values);
}

// Runs fn (which may throw CViException) and reports any failure for the
// interface and method; anything else thrown becomes E_FAIL (out of memory
// E_OUTOFMEMORY). For the body of every COM method.
template <class Fn>
HRESULT GuardedCall(REFIID iid, std::u16string_view method, Fn&& fn) noexcept {
  try {
    if constexpr (std::is_same_v<decltype(fn()), void>) {
      fn();
      return S_OK;
    } else {
      return ReportError(CViException(fn()), iid, method);
    }
  } catch (const CViException& e) {
    return ReportError(e, iid, method);
  } catch (const std::bad_alloc&) {
    return ReportError(CViException(E_OUTOFMEMORY), iid, method);
  } catch (...) {
    return ReportError(CViException(E_FAIL), iid, method);
  }
}
