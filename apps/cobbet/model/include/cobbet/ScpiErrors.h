#pragma once
// Instrument errors collected by the SCPI link's error poll, and the exception
// that carries them to the caller.
#include <cstddef>
#include <string>
#include <vector>

#include "appcommon/AnyContainer.h"

namespace vek::cobbet {

// One instrument error: its code and the text after the first comma of the
// "SYST:ERR?" reply, quotes included, at most kMaxErrorText characters.
struct SYSTERR {
  static constexpr std::size_t kMaxErrorText = 255;
  int Code = 0;
  std::u16string Text;
};

// The link's error list, oldest first; it never holds more than kMaxEntries.
class CScpiErrorContainer : public app::CAnyContainer<SYSTERR, 256, true> {
 public:
  static constexpr int kMaxEntries = 255;
  ~CScpiErrorContainer() override = default;
};

// Thrown by value with the errors that one operation of the link collected.
class CScpiException {
 public:
  explicit CScpiException(const CScpiErrorContainer& errors);
  // The entries in the order the instrument reported them (none has code 0).
  const std::vector<SYSTERR>& Errors() const { return m_Errors; }

 private:
  std::vector<SYSTERR> m_Errors;
};

}  // namespace vek::cobbet
