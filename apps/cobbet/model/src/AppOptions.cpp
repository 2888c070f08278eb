/*
 * Moves the tool's three options between a CAppOptions object and the registry. The constructor
 * runs the load and the destructor the save, so a changed member is stored without a further call.
 */
#include "cobbet/AppOptions.h"

#include "appcommon/Registry.h"

namespace vek::cobbet {
namespace {

// Load and Save share these value names, so a changed name leaves the value already stored behind.
constexpr char16_t kUp[] = u"IoResource_Up";
constexpr char16_t kDown[] = u"IoResource_Dn";
constexpr char16_t kShowValidateMsg[] = u"ShowValidateMsg";

}  // namespace

void CAppOptions::Load() {
  app::CRegistry registry;
  registry.Open(kCobbetOptionsName, 0, HKEY_CURRENT_USER, app::kOptionsPrefix, 0);
  registry.ReadString(kUp, IoResource_Up, u"GPIB0::1::INSTR");
  registry.ReadString(kDown, IoResource_Dn, u"GPIB0::2::INSTR");
  registry.ReadDword(kShowValidateMsg, ShowValidateMsg, 1);
}

// An exception at one write skips the writes after it.
void CAppOptions::Save() noexcept {
  try {
    app::CRegistry registry;
    registry.Open(kCobbetOptionsName, 0, HKEY_CURRENT_USER, app::kOptionsPrefix, 0);
    registry.WriteString(kUp, IoResource_Up);
    registry.WriteString(kDown, IoResource_Dn);
    registry.WriteDword(kShowValidateMsg, ShowValidateMsg);
  } catch (...) {
    // Runs from the destructor at exit; a failed write is not reported.
  }
}

}  // namespace vek::cobbet
