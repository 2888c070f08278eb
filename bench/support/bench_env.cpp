/*
 * Runs a program's benchmarks against freshly registered components: a temporary state directory
 * is put in the environment first, then the modules register themselves, then COM and the
 * benchmark library start. A failed registration skips the benchmarks and makes the exit code 1.
 */
#include "bench_env.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "com/activation.h"

namespace vek::bench {

bool RegisterBuildModule(const std::string& file) {
  const std::string path = std::string(VEK_BUILD_LIB_DIR) + "/" + file;
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return false;
  auto fn = reinterpret_cast<PfnDllRegisterServer>(dlsym(h, "DllRegisterServer"));
  const bool ok = fn && fn() == S_OK;
  dlclose(h);
  return ok;
}

int RunWithComponents(int argc, char** argv, std::initializer_list<const char*> modules,
                      const std::function<void(const std::function<void()>& run)>& around) {
  char dir_template[] = "/tmp/vekbench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return 1;
  setenv("VEK_STATE_DIR", dir, 1);
  int result = 0;
  // Goes on after a failure, so that each module that cannot be registered is named.
  for (const char* module : modules) {
    if (!RegisterBuildModule(module)) {
      std::fprintf(stderr, "cannot register %s\n", module);
      result = 1;
    }
  }
  if (result == 0) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      result = 1;
    } else {
      auto run = [] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
      };
      // The caller's wrapper receives run and has to call it, which lets it set things up before
      // the benchmarks and tear them down after.
      if (around)
        around(run);
      else
        run();
    }
    CoUninitialize();
  }
  std::filesystem::remove_all(dir);
  return result;
}

}  // namespace vek::bench
