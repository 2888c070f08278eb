#pragma once
// The driver options a user gives for a logical name's session, as one text:
// "Simulate=true,Cache=false,DriverSetup=boost(2)". Names ignore letter case;
// a boolean is true/false, 1/0 or vi_true/vi_false; DriverSetup takes the rest
// of the text, commas included, so it must come last.
#include <optional>
#include <string>

namespace vek::ivi::tool {

struct SessionOptions {
  bool range_check = true;
  bool query_instr_status = true;
  bool cache = true;
  bool simulate = false;
  bool record_coercions = false;
  bool interchange_check = false;
  std::string driver_setup;
};

// The options with the text laid over the defaults, or an error message.
struct ParsedOptions {
  SessionOptions options;
  std::string error;  // empty on success
};
ParsedOptions ParseSessionOptions(const std::string& text);

}  // namespace vek::ivi::tool
