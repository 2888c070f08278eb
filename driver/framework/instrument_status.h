#pragma once
// The instrument status poll after a command, and the hand-out of the
// collected instrument errors (ErrorQuery).
#include <string>

#include "framework/driver_session.h"
#include "framework/instrument_io.h"

// One poll in the command set of the model type ("SYST:ERR?" for SCPI models
// and type 0, "ERR?" for legacy models; other types poll nothing; nothing
// while simulating). An instrument error is added to the session's list and
// E_IVI_INSTRUMENT_STATUS is thrown; VISA failures are thrown as they come.
// The caller holds the session lock.
void CheckInstrumentStatus(CInstrumentIo& io, CDriverSession& session, LONG modelType);
// The poll after a command: CheckInstrumentStatus when the current
// QUERYINSTRSTATUS option asks for it.
void PollInstrumentStatus(CInstrumentIo& io, CDriverSession& session, LONG modelType);

// The oldest collected instrument error; with an empty list the instrument is
// polled once first. False when there is none (code 0). A poll that fails
// while the list is empty is thrown as it came (the VISA code of a time-out or
// a lost connection); with entries in the list its failure is ignored. Takes
// the session lock itself.
bool TakeInstrumentError(CInstrumentIo& io, CDriverSession& session, LONG modelType, LONG& code,
                         std::u16string& text);
