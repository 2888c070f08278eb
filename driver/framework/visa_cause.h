#pragma once
// What the VISA library said about a failed call beyond its code: its error
// information names the resource, the system's cause and what to do
// ("E_VISA_RSRC_NFOUND: Cannot open ...: connection refused at ..."). The
// driver keeps that part and shows it after its own text of the code.
#include <string>
#include <string_view>

#include "com/hresult.h"

// The cause in a VISA library description of `hr`: the text after the code's
// symbol. Empty when the description is only the code's own text, or when it
// is about another code (so stale error information is never taken).
std::u16string VisaCauseOf(HRESULT hr, std::u16string_view description);

// Takes the calling thread's error information (clearing it) and returns
// VisaCauseOf its description; empty when there is none.
std::u16string TakeVisaCause(HRESULT hr);
