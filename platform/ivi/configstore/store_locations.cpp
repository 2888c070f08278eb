#include "store_locations.h"

#include <mutex>

#include "com/bstr.h"
#include "com/server.h"
#include "sys/fork_guard.h"
#include "sys/state.h"

namespace vek::ivi {

namespace {

struct ProcessDefault {
  std::mutex lock;
  std::u16string location;  // empty: the master store
  bool module_held = false;
};

ProcessDefault& Default() {
  static ProcessDefault value;
  return value;
}
std::mutex& DefaultMutex() { return Default().lock; }
// A forked child opens the store too.
const vek::sys::LockForkGuard<&DefaultMutex> g_default_fork_guard{vek::sys::ForkLock::kConfigStoreDefault};

}  // namespace

std::u16string MasterLocation() { return vek::com::Utf8ToUtf16(vek::sys::ConfigStorePath().string()); }

std::u16string ProcessDefaultLocation() {
  ProcessDefault& d = Default();
  {
    std::lock_guard guard(d.lock);
    if (!d.location.empty()) return d.location;
  }
  return MasterLocation();
}

void SetProcessDefaultLocation(std::u16string_view location) {
  ProcessDefault& d = Default();
  std::lock_guard guard(d.lock);
  d.location.assign(location);
  // The choice is the process's: keep this module loaded while it stands.
  if (!d.location.empty() && !d.module_held) {
    vek::com::ThisModule().Lock();
    d.module_held = true;
  } else if (d.location.empty() && d.module_held) {
    vek::com::ThisModule().Unlock();
    d.module_held = false;
  }
}

}  // namespace vek::ivi
