#pragma once
// The setup-memory tool's options in the user hive under
// Software\Quelmor\Vek6tStdApps\Cobbet: the resources last used for an upload and a download.
// Read when the object is made, written back when it is destroyed.
#include <string>

#include "sys/wintypes.h"

namespace vek::cobbet {

inline constexpr char16_t kCobbetOptionsName[] = u"Vek6tStdApps\\Cobbet";

class CAppOptions {
 public:
  CAppOptions() { Load(); }
  virtual ~CAppOptions() { Save(); }
  CAppOptions(const CAppOptions&) = delete;
  CAppOptions& operator=(const CAppOptions&) = delete;

  void Load();
  void Save() noexcept;

  std::u16string IoResource_Up;
  std::u16string IoResource_Dn;
  DWORD ShowValidateMsg = 1;
};

}  // namespace vek::cobbet
