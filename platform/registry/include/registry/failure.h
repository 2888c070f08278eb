#pragma once
// The reason behind a registry error, for the message a program shows: which
// hive file, what is wrong with it, and how to repair it.
#include <string>

#include "sys/wintypes.h"

namespace vek::registry {

// The text the registry kept for the last failure with `code` on this thread;
// empty when it kept none (ERROR_FILE_NOT_FOUND keeps none: a missing key is
// no fault).
std::string LastFailure(LONG code);

// Checks both hive files of the state directory whole, indexes included.
// Empty when both are usable; else the same text a failing call keeps, and
// that text is then the thread's LastFailure(ERROR_BADDB). It reads every
// page: call it where something was not found that should be there, before
// saying it is not registered, never on a path that runs for each lookup.
std::string CheckHiveFiles();

}  // namespace vek::registry
