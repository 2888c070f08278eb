// Placeholder until the program collection exists; deleted when it arrives.
#include "objects/programs_factory.h"

vek::com::ComPtr<IQuelmorVekPrograms> CreatePrograms(CInstrumentIo*, CDriverSession*, CQuelmorVek*,
                                                     CQuelmorVekInput*) {
  return nullptr;
}
