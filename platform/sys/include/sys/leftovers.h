#pragma once
// What processes that died left in the state directory (shared objects whose
// holders are all gone, lock files nobody holds or uses) is removed by the
// next process that uses the directory, whatever names it then opens.
namespace vek::sys {

// Joins the current state directory (opens this process's holders file,
// once per directory); the first time, removes the leftovers there. Shared
// objects do it on their own; users of other lock files call it before
// making theirs. Failures are left for the next process.
void CleanUpStateDirectory();

}  // namespace vek::sys
