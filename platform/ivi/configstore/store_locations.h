#pragma once
// Where stores are kept: the master store in the state directory, and the
// process's default (the master store unless the process chose another).
#include <string>
#include <string_view>

namespace vek::ivi {

std::u16string MasterLocation();
std::u16string ProcessDefaultLocation();
// An empty location goes back to the master store.
void SetProcessDefaultLocation(std::u16string_view location);

}  // namespace vek::ivi
