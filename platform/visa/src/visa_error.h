#pragma once
// The one exception inside the library: a VISA COM HRESULT, with what went
// wrong in words when the failure has more to say than its code (the
// resource, the system's cause, what to do). Every COM member turns it into
// its return value with error information.
#include <exception>
#include <string>
#include <utility>

#include "sys/wintypes.h"

namespace vek::visa {

class VisaError : public std::exception {
 public:
  explicit VisaError(HRESULT code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}
  HRESULT code() const { return code_; }
  // Empty when the code says it all.
  const std::string& detail() const { return detail_; }
  void set_detail(std::string detail) { detail_ = std::move(detail); }
  const char* what() const noexcept override { return detail_.empty() ? "VISA error" : detail_.c_str(); }

 private:
  HRESULT code_;
  std::string detail_;
};

[[noreturn]] inline void Fail(HRESULT code) { throw VisaError(code); }
[[noreturn]] inline void Fail(HRESULT code, std::string detail) { throw VisaError(code, std::move(detail)); }

// The description a caller reads in the error information (UTF-8): the code's
// VISA text, or its symbol and the detail when there is one, e.g.
// "E_VISA_RSRC_NFOUND: Cannot open TCPIP0::...::SOCKET: connection refused at ...".
std::string DescriptionOf(HRESULT code, const std::string& detail);

// The system's words for an errno value ("connection refused"), in English
// whatever the locale.
std::string ErrnoText(int error);

}  // namespace vek::visa
