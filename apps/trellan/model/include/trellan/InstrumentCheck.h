#pragma once
// The instrument check of the preferences: opens the chosen resource through
// the driver, reads the instrument's identity, model type and the value
// limits of its first channel, and closes the session again. The result is a
// new record; the options change only when the caller takes a successful one.
#include <string>

#include "trellan/AppOptions.h"
#include "trellan/DriverAccess.h"

namespace vek::trellan {

// Longest resource name the check passes on.
inline constexpr std::size_t kMaxResourceName = 255;

struct INSTRUMENTIDENTITY {
  std::u16string Vendor;
  std::u16string Model;
  std::u16string SN;
  std::u16string Version;
};

struct INSTRUMENTCHECK {
  bool Succeeded = false;
  INSTRUMENTIDENTITY Identity;
  INSTRLIMITS Limits;     // model type and the ten limits
  std::u16string Error;   // the driver's description when the check failed
};

class CInstrumentCheck {
 public:
  explicit CInstrumentCheck(DriverFactory factory = CreateDriverRoot) : m_Factory(std::move(factory)) {}

  // Runs the whole check on the calling thread (COM initialised there).
  INSTRUMENTCHECK Run(std::u16string_view resource) const;

 private:
  DriverFactory m_Factory;
};

// The identity strings of a check into the options (in memory).
void StoreIdentity(const INSTRUMENTIDENTITY& identity, CAppOptions& options);

}  // namespace vek::trellan
