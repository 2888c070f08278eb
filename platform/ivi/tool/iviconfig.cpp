// iviconfig: lists the IVI configuration store, and gives an instrument a
// logical name (or takes it away again).
#include <iostream>
#include <string>
#include <vector>

#include "com/activation.h"
#include "resource_check.h"
#include "store_edit.h"
#include "sys/state.h"

#ifndef VEK_SUITE_VERSION
// Fallback for builds that do not define the version, so --version still prints something.
#define VEK_SUITE_VERSION "unknown"
#endif

namespace {

using namespace vek::ivi::tool;

constexpr const char* kUsage =
    "usage:\n"
    "  iviconfig list\n"
    "  iviconfig add <logical-name> <resource> [--module <name>] [--options <text>] [--description <text>]\n"
    "  iviconfig remove <logical-name>\n"
    "  iviconfig --help | --version\n"
    "\n"
    "add makes a driver session and a hardware asset named after the logical name.\n"
    "<resource> is a VISA resource name (e.g. TCPIP0::127.0.0.1::5025::SOCKET) or an alias.\n"
    "--module names the driver's software module (default QuelmorVek).\n"
    "--options sets the session's options, e.g. \"Simulate=true,Cache=false,DriverSetup=boost(2)\";\n"
    "  RangeCheck, QueryInstrStatus, Cache, Simulate, RecordCoercions, InterchangeCheck take\n"
    "  true or false; DriverSetup takes the rest of the text and so comes last.\n";

// A mistake on the command line: one line that names it, and where help is.
int Mistake(const std::string& problem) {
  std::cerr << "iviconfig: " << problem << "\nTry 'iviconfig --help' for more information.\n";
  // Status 2 marks a wrong command line; failures while doing the work end with 1.
  return 2;
}

// Parses everything before touching the store, so a mistake in a late flag leaves the store
// unchanged.
int Add(const std::vector<std::string>& args) {
  // args[0] is the command itself, so name and resource make three.
  if (args.size() < 3) return Mistake("add needs a logical name and a resource: add <logical-name> <resource>");
  LogicalNameEntry entry;
  entry.name = args[1];
  entry.resource = args[2];
  // Flags come in pairs from index 3. In "add psu RES --module X --options" the last flag sits at
  // index 5 of 6 arguments, so it has no value and is refused. When a flag is repeated, the later
  // value replaces the earlier one.
  for (std::size_t i = 3; i < args.size(); i += 2) {
    const std::string& flag = args[i];
    const bool known = flag == "--module" || flag == "--description" || flag == "--options";
    if (!known) return Mistake("unknown argument \"" + flag + "\" (valid: --module, --options, --description)");
    if (i + 1 >= args.size()) return Mistake(flag + " needs a value");
    const std::string& value = args[i + 1];
    if (flag == "--module") {
      entry.software_module = value;
    } else if (flag == "--description") {
      entry.description = value;
    } else {
      ParsedOptions parsed = ParseSessionOptions(value);
      if (!parsed.error.empty()) return Mistake("--options \"" + value + "\": " + parsed.error);
      // Replaces the options as a whole, so a second --options does not add to the first.
      entry.options = parsed.options;
    }
  }
  // Only a warning: the name is stored all the same, since an alias may be added to the alias file
  // later.
  if (std::string warning = ResourceWarning(entry.resource); !warning.empty())
    std::cerr << "iviconfig: warning: " << warning << "\n";
  // Failures arrive as exceptions caught in main, so the line below is printed only when the name
  // was added.
  AddLogicalName(entry, std::cerr);
  std::cout << "Added logical name \"" << entry.name << "\" for " << entry.resource << ".\n";
  return 0;
}

// Returns the exit status. A known command with the wrong number of arguments falls past its own
// branch to the specific messages at the end, so these must stay below the branches that do the
// work.
int Run(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::cerr << kUsage;
    return 2;
  }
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
  if (command == "list") return Mistake("list takes no arguments");
  if (command == "remove") return Mistake("remove takes one logical name: remove <logical-name>");
  return Mistake("unknown command \"" + command + "\" (valid: list, add, remove)");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version are answered before the state directory and COM are looked at, so they work
  // even where the store cannot be used.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "iviconfig (Vek suite) " << VEK_SUITE_VERSION << "\n";
    return 0;
  }
  // The store lives in the state directory: without it the store would read
  // as not installed.
  if (const std::string problem = vek::sys::StateDirProblem(); !problem.empty()) {
    std::cerr << "iviconfig: " << problem << "; set " << vek::sys::kStateDirVariable
              << " to a folder you can write, or unset it\n";
    return 1;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::cerr << "iviconfig: COM could not be initialised\n";
    return 1;
  }
  // Stays 1 when Run throws, which makes a caught exception a failing exit status.
  int status = 1;
  try {
    status = Run(args);
  } catch (const std::exception& e) {  // ToolError among them
    std::cerr << "iviconfig: " << e.what() << "\n";
  }
  // Reached after success and after a caught exception alike, balancing the CoInitializeEx above.
  CoUninitialize();
  return status;
}
