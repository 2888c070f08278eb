#pragma once
// What the COM-based benchmarks share: a private state directory, the build's
// component modules registered in it, COM initialised, and Google Benchmark run.
#include <functional>
#include <initializer_list>
#include <string>

namespace vek::bench {

// Calls the module's DllRegisterServer (the module's file name in the build's lib/).
bool RegisterBuildModule(const std::string& file);

// Makes and enters a fresh state directory, registers `modules`, initialises
// COM, runs the benchmarks (with `around` wrapped around the run, if given) and
// cleans up. The return value is main's.
int RunWithComponents(int argc, char** argv, std::initializer_list<const char*> modules,
                      const std::function<void(const std::function<void()>& run)>& around = {});

}  // namespace vek::bench
