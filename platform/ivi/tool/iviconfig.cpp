// iviconfig: lists the IVI configuration store, and gives an instrument a
// logical name (or takes it away again).
#include <iostream>
#include <string>
#include <vector>

#include "com/activation.h"
#include "store_edit.h"

namespace {

using namespace vek::ivi::tool;

constexpr const char* kUsage =
    "usage:\n"
    "  iviconfig list\n"
    "  iviconfig add <logical-name> <resource> [--module <name>] [--options <text>] [--description <text>]\n"
    "  iviconfig remove <logical-name>\n"
    "\n"
    "add makes a driver session and a hardware asset named after the logical name.\n"
    "--module names the driver's software module (default QuelmorVek).\n"
    "--options sets the session's options, e.g. \"Simulate=true,Cache=false,DriverSetup=boost(2)\";\n"
    "  DriverSetup takes the rest of the text and so comes last.\n";

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "iviconfig: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

int Add(const std::vector<std::string>& args) {
  if (args.size() < 3) return Usage("add needs a logical name and a resource");
  LogicalNameEntry entry;
  entry.name = args[1];
  entry.resource = args[2];
  for (std::size_t i = 3; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
    const std::string& flag = args[i];
    const std::string& value = args[i + 1];
    if (flag == "--module") {
      entry.software_module = value;
    } else if (flag == "--description") {
      entry.description = value;
    } else if (flag == "--options") {
      ParsedOptions parsed = ParseSessionOptions(value);
      if (!parsed.error.empty()) return Usage(parsed.error);
      entry.options = parsed.options;
    } else {
      return Usage("unknown argument " + flag);
    }
  }
  AddLogicalName(entry, std::cerr);
  std::cout << "Added logical name \"" << entry.name << "\" for " << entry.resource << ".\n";
  return 0;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("");
  const std::string& command = args[0];
  if (command == "list" && args.size() == 1) {
    ListStore(std::cout);
    return 0;
  }
  if (command == "add") return Add(args);
  if (command == "remove" && args.size() == 2) {
    RemoveLogicalName(args[1]);
    std::cout << "Removed logical name \"" << args[1] << "\".\n";
    return 0;
  }
  return Usage(command == "list" || command == "remove" ? "wrong number of arguments" : "unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::cerr << "iviconfig: COM could not be initialised\n";
    return 1;
  }
  int status = 1;
  try {
    status = Run(args);
  } catch (const std::exception& e) {  // ToolError among them
    std::cerr << "iviconfig: " << e.what() << "\n";
  }
  CoUninitialize();
  return status;
}
