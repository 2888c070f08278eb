// A driver session's set-up and end: Initialize plus Close on a virtual load
// over loopback, through the COM core as clients do.
// - Reset false: no fixed wait of the command sequences (the figure to watch);
// - Reset true: includes the 1000 ms settle time after "*RST" (for reference).
// The dialect is remembered after the first session, so identification makes
// one attempt and no identification time-out is measured.
#include <benchmark/benchmark.h>

#include "support/bench_env.h"
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"
#include "vekload/virtual_load.h"

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;

// One load per model for the whole run.
void InitializeClose(benchmark::State& state, const char* model, bool reset) {
  vek::vekload::LoadConfig config;
  config.model = model;
  vek::vekload::VirtualLoad load(config);
  load.StartTcp();
  const Bstr resource(vek::com::Utf8ToUtf16(load.TcpResource()));
  const Bstr options(u"");
  ComPtr<IQuelmorVek> driver;
  if (vek::com::CreateInstance(CLSID_QuelmorVek, &driver) != S_OK) {
    state.SkipWithError("cannot create the driver");
    return;
  }
  // Warm-up: remembers the dialect.
  if (driver->Initialize(resource, VARIANT_TRUE, VARIANT_FALSE, options) != S_OK) {
    state.SkipWithError("Initialize failed");
    return;
  }
  driver->Close();
  for (auto _ : state) {
    if (driver->Initialize(resource, VARIANT_TRUE, reset ? VARIANT_TRUE : VARIANT_FALSE, options) != S_OK) {
      state.SkipWithError("Initialize failed");
      break;
    }
    driver->Close();
  }
  load.Stop();
}

void BM_InitializeClose6TA(benchmark::State& state) { InitializeClose(state, "6TA", false); }
void BM_InitializeClose8T(benchmark::State& state) { InitializeClose(state, "8T", false); }
void BM_InitializeCloseFrame(benchmark::State& state) { InitializeClose(state, "VEK-Y", false); }
void BM_InitializeResetClose6TA(benchmark::State& state) { InitializeClose(state, "6TA", true); }
void BM_InitializeResetClose8T(benchmark::State& state) { InitializeClose(state, "8T", true); }

BENCHMARK(BM_InitializeClose6TA)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitializeClose8T)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitializeCloseFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InitializeResetClose6TA)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InitializeResetClose8T)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so"});
}
