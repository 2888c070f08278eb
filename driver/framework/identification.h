#pragma once
// Instrument identification at Initialize: the dialect remembered for the
// resource decides which of the two attempts ("SCPI", "LEGACY") goes first;
// the dialect of the attempt that decided is remembered again.
#include <string>
#include <string_view>

#include "framework/instrument_io.h"
#include "framework/model_info.h"

// Registry key (current user) of the dialect memory; one string value per
// VISA resource name, "SCPI" or "LEGACY".
inline constexpr std::u16string_view kDialectMemoryKey = u"SOFTWARE\\Quelmor\\QuelmorVek";

// The dialect remembered for a resource ("SCPI" when none or unreadable).
std::u16string ReadRememberedDialect(std::u16string_view resourceName);
void RememberDialect(std::u16string_view resourceName, std::u16string_view dialect);

// Up to two attempts on the open session in the remembered order. Returns
// S_OK, E_IVI_ID_QUERY_FAILED (remembered all the same, no second attempt)
// or the second attempt's failure. Never throws.
HRESULT IdentifyInstrument(CInstrumentIo& io, std::u16string_view resourceName, MODEL_INFO& model,
                           ULONG& firmware, std::u16string& modelName) noexcept;
