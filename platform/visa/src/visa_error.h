#pragma once
// The one exception inside the library: a VISA COM HRESULT. Every COM member
// turns it into its return value with error information.
#include <exception>

#include "sys/wintypes.h"

namespace vek::visa {

class VisaError : public std::exception {
 public:
  explicit VisaError(HRESULT code) : code_(code) {}
  HRESULT code() const { return code_; }
  const char* what() const noexcept override { return "VISA error"; }

 private:
  HRESULT code_;
};

[[noreturn]] inline void Fail(HRESULT code) { throw VisaError(code); }

}  // namespace vek::visa
