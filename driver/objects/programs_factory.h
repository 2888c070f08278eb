#pragma once
// The hook through which a channel makes its program collection. The
// collection is made when the channel is attached to its session (the channel
// is reachable only after that) and holds the four back pointers it is given.
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"

class CInstrumentIo;
class CDriverSession;
class CQuelmorVek;
class CQuelmorVekInput;

// Returns the channel's attached program collection with one reference (the
// channel keeps it). May throw CViException or std::bad_alloc; returns null
// only when the channel has no programs at all.
vek::com::ComPtr<IQuelmorVekPrograms> CreatePrograms(CInstrumentIo* io, CDriverSession* session,
                                                     CQuelmorVek* root, CQuelmorVekInput* input);

// Cuts the collection (with its programs and steps) loose from its channel,
// which is going away; a client that still holds it then gets
// E_IVI_NOT_INITIALIZED. `programs` must come from CreatePrograms.
void DetachPrograms(IQuelmorVekPrograms* programs);
