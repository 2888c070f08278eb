#pragma once
// A cheap way for caches of registry lookups to notice change.
#include <cstdint>

namespace vek::registry {

// A value that differs whenever a change was committed to either hive of the
// current state directory since the last call, by any process, or when the
// state directory itself changed. Normally answered from shared memory,
// without a system call.
std::uint64_t ChangeStamp();

}  // namespace vek::registry
