// CoCreateInstance of a class whose module is already loaded. Each creation
// reads the class's registration (the registry's own cache answers while no
// one has committed a change): tens of microseconds at most, against the
// milliseconds a driver session takes to open.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "com/activation.h"
#include "com/comptr.h"

namespace {

constexpr CLSID kTestCounter = vek::com::Guid("{5E1B7C2A-90D4-4B8E-A1F3-6C2D8E9B0A20}");

void BM_CoCreateInstanceLoadedModule(benchmark::State& state) {
  char dir_template[] = "/tmp/vekbench-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  setenv("VEK_STATE_DIR", dir, 1);
  std::string module = std::string(VEK_BUILD_LIB_DIR) + "/vek_test_com_module.so";
  void* h = dlopen(module.c_str(), RTLD_NOW);
  if (!h) {
    state.SkipWithError("test module missing");
    return;
  }
  reinterpret_cast<PfnDllRegisterServer>(dlsym(h, "DllRegisterServer"))();
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  vek::com::ComPtr<IUnknown> keep;  // keeps the module loaded
  CoCreateInstance(kTestCounter, nullptr, CLSCTX_ALL, IUnknown::kIid,
                   reinterpret_cast<void**>(keep.ReleaseAndGetAddressOf()));
  for (auto _ : state) {
    vek::com::ComPtr<IUnknown> obj;
    HRESULT hr = CoCreateInstance(kTestCounter, nullptr, CLSCTX_ALL, IUnknown::kIid,
                                  reinterpret_cast<void**>(obj.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) state.SkipWithError("CoCreateInstance failed");
    benchmark::DoNotOptimize(obj.Get());
  }
  keep.Reset();
  CoUninitialize();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CoCreateInstanceLoadedModule);

}  // namespace

BENCHMARK_MAIN();
