#pragma once
// The one-line texts of every status the library and the driver behind it produce.
#include "quvek.h"

namespace quvek {

// A constant text for any status; statuses not listed get their family's fallback.
const char* GetIviStatusText(ViStatus status);
const char* GetVisaStatusText(ViStatus status);
// The text for any status, 0 included ("" for it).
const char* StatusText(ViStatus status);

}  // namespace quvek
