#pragma once
// HRESULTs of the driver and the COM core as IVI-C / VISA statuses.
#include "com/hresult.h"
#include "quvek.h"

namespace quvek {

ViStatus HResultToViStatus(HRESULT hr);

}  // namespace quvek
