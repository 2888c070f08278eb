#include "framework/errors.h"

#include <mutex>

#include "com/errorinfo.h"
#include "framework/error_texts.h"
#include "sys/fork_guard.h"

namespace {

constexpr std::size_t kMaxTextLength = 512;
// The VISA library bounds what it says; this only keeps a runaway text out.
constexpr std::size_t kMaxCauseLength = 4096;

std::mutex& NameMutex() {
  static std::mutex m;
  return m;
}
// A forked child opens sessions of its own.
const vek::sys::LockForkGuard<&NameMutex> g_name_fork_guard{vek::sys::ForkLock::kDriverErrorSource};
std::u16string& NameStorage() {
  static std::u16string name;
  return name;
}
bool& NameSet() {
  static bool set = false;
  return set;
}

// Fills each "%s" of the table text with the next value as plain text; the
// values themselves are never read as a format.
std::u16string Substitute(std::u16string_view text, std::initializer_list<std::u16string_view> values,
                          bool fill) {
  std::u16string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (fill && text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u's') {
      if (next != values.end()) out += *next++;
      ++i;
    } else {
      out += text[i];
    }
  }
  if (out.size() > kMaxTextLength) out.resize(kMaxTextLength);
  return out;
}

}  // namespace

void SetComponentName(std::u16string_view name) {
  std::lock_guard lock(NameMutex());
  if (NameSet()) return;
  NameStorage() = std::u16string(name);
  NameSet() = true;
}

std::u16string GetComponentName() {
  std::lock_guard lock(NameMutex());
  return NameStorage();
}

std::u16string ErrorCategory(HRESULT hr) {
  std::u16string prefix;
  switch (ErrorGroup(hr)) {
    case 0x80040000u: prefix = u"VISA"; break;
    case 0x80047000u:
    case 0x80041000u: prefix = u"IVI"; break;
    case 0x80042000u: prefix = u"IVI Class"; break;
    case 0x80044000u: prefix = u"IVI Specific"; break;
    case 0x80045000u: prefix = u"IVI MSS"; break;
    case 0x80046000u: prefix = u"IVI Vendor Specific"; break;
    default: break;
  }
  const char16_t* kind = hr < 0 ? u"Error" : u"Warning";
  return prefix.empty() ? std::u16string(kind) : prefix + u" " + kind;
}

std::u16string ErrorText(const CViException& e, std::initializer_list<std::u16string_view> values) {
  // A driver-specific message may carry instrument text: it is taken as it
  // is, never as a pattern to fill.
  if (ErrorGroup(e.Code()) == 0x80044000u && e.HasMessage()) return Substitute(e.Message(), {}, false);
  // Without values from the caller the exception's own message, if any, is
  // the value (a refused number carries its text this way).
  if (values.size() == 0 && e.HasMessage()) return Substitute(LookupErrorText(e.Code()), {e.Message()}, true);
  return Substitute(LookupErrorText(e.Code()), values, true);
}

std::u16string ErrorDescription(const CViException& e, std::u16string_view method,
                                std::initializer_list<std::u16string_view> values) {
  std::u16string d = ErrorCategory(e.Code());
  d += u" in the method \"";
  d += method;
  d += u"\" in the component \"";
  d += GetComponentName();
  d += u"\".\n";
  d += ErrorText(e, values);
  if (const std::u16string_view cause = e.Cause(); !cause.empty()) {
    d += u'\n';
    d += cause.substr(0, kMaxCauseLength);
  }
  return d;
}

HRESULT ReportError(const CViException& e, REFIID iid, std::u16string_view method,
                    std::initializer_list<std::u16string_view> values) {
  const HRESULT hr = e.Code();
  if (hr == S_OK || hr == S_FALSE) return hr;
  try {
    vek::com::SetError(hr, iid, kErrorSource, ErrorDescription(e, method, values));
  } catch (...) {
    // Out of memory while building the text: the code still goes back.
  }
  return hr;
}
