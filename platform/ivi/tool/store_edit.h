#pragma once
// What the iviconfig tool does to the master configuration store. Each
// operation loads the store, changes it and saves it; failures throw
// ToolError with a message for the user.
#include <ostream>
#include <stdexcept>
#include <string>

#include "com/errorinfo.h"
#include "session_options.h"

namespace vek::ivi::tool {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
  // A failed call on the store (ThrowIfFailed): what failed, the store's own
  // description and the code.
  ToolError(HRESULT hr, const vek::com::ErrorRecord& record, const std::string& what);
};

struct LogicalNameEntry {
  std::string name;
  std::string resource;
  std::string software_module = "QuelmorVek";
  std::string description;
  SessionOptions options;
};

// Writes the logical names with their sessions, and the software modules.
void ListStore(std::ostream& out);

// Adds the logical name with a driver session and a hardware asset of the
// same name. Warnings (an unregistered software module) go to `warnings`.
void AddLogicalName(const LogicalNameEntry& entry, std::ostream& warnings);

// Removes the logical name, and its session and hardware asset unless
// something else still uses them.
void RemoveLogicalName(const std::string& name);

}  // namespace vek::ivi::tool
