#pragma once
// The driver's entry in the IVI configuration store: the software module
// "QuelmorVek" with its channel names and published API. Written straight
// into the store through COM.
#include "com/hresult.h"

// Registers (replacing any earlier entry, so registering twice leaves one
// module) or removes the software module. Failures come back as the HRESULT
// of the store call that failed.
HRESULT RegisterWithConfigStore(bool registerModule);
