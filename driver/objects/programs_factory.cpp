// The channel's hook for making its program collection.
#include "objects/programs_factory.h"

#include "objects/programs.h"

// Makes a channel's collection and attaches it before handing it out, and later cuts it loose by
// attaching null pointers.
vek::com::ComPtr<IQuelmorVekPrograms> CreatePrograms(CInstrumentIo* io, CDriverSession* session, CQuelmorVek* root,
                                                     CQuelmorVekInput* input) {
  vek::com::ComPtr<CQuelmorVekPrograms> programs = vek::com::MakeObject<CQuelmorVekPrograms>();
  programs->Attach(io, session, root, input);
  return vek::com::ComPtr<IQuelmorVekPrograms>(programs.Get());
}

void DetachPrograms(IQuelmorVekPrograms* programs) {
  // The cast is unchecked: an object of another class here would be undefined behaviour.
  if (programs) static_cast<CQuelmorVekPrograms*>(programs)->Attach(nullptr, nullptr, nullptr, nullptr);
}
