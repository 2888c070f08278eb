// The C interface's own cost: quvek_ConfigureCurrentLimit with a value the
// driver has cached (nothing goes to the instrument) against the same
// property set through the driver's interfaces in the same run, both on the
// same virtual load.
// Target: c_overhead_us (C call minus the driver walk) <= 1 us.
// For reference: BM_DriverHeldChannel sets the property on a channel
// interface kept between calls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"
#include "quvek.h"
#include "support/bench_env.h"
#include "vekload/virtual_load.h"

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

constexpr double kLevel = 1.5;

struct Setup {
  // One load per path: a driver session holds its resource's lock.
  vek::vekload::VirtualLoad load;
  vek::vekload::VirtualLoad driverLoad;
  ViSession vi = 0;
  ComPtr<IQuelmorVek> driver;
  bool ok = false;

  Setup() {
    load.StartTcp();
    driverLoad.StartTcp();
    std::string resource = load.TcpResource();
    if (quvek_init(resource.data(), VI_TRUE, VI_FALSE, &vi) != VI_SUCCESS) return;
    if (FAILED(vek::com::CreateInstance(CLSID_QuelmorVek, &driver)) ||
        driver->Initialize(Bstr::FromUtf8(driverLoad.TcpResource()), VARIANT_TRUE, VARIANT_FALSE, Bstr(u"")) != S_OK)
      return;
    // Both sessions hold the value now; later sets of it are cache hits.
    ok = quvek_ConfigureCurrentLimit(vi, nullptr, kLevel) == VI_SUCCESS && DriverWalk() == S_OK;
  }
  ~Setup() {
    if (vi) quvek_close(vi);
    if (driver) driver->Close();
  }

  // What the C function does through the driver's interfaces.
  HRESULT DriverWalk() {
    ComPtr<IQuelmorVekInputs> inputs;
    HRESULT hr = driver->get_Inputs(inputs.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    ComPtr<IQuelmorVekInput> input;
    hr = inputs->get_Item(nullptr, input.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    return input->put_CurrentLimit(kLevel);
  }
};

// Made on first use; closed after the run, while COM is still up, so the
// sessions give their shared memory back.
std::optional<Setup> g_setup;
Setup& Env() {
  if (!g_setup) g_setup.emplace();
  return *g_setup;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Alternating batches of both paths, so machine noise hits both alike; the
// counters give the cost of one call.
void BM_ConfigureCurrentLimitCached(benchmark::State& state) {
  Setup& env = Env();
  if (!env.ok) {
    state.SkipWithError("no session on the virtual load");
    return;
  }
  constexpr int kBatch = 200;
  std::vector<double> cCall;
  std::vector<double> driverWalk;
  const std::size_t sentBefore = env.load.Transcript().size() + env.driverLoad.Transcript().size();
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(quvek_ConfigureCurrentLimit(env.vi, nullptr, kLevel));
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(env.DriverWalk());
    auto t2 = Clock::now();
    cCall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kBatch);
    driverWalk.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kBatch);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());  // one batch of C calls
  }
  const double c = Median(cCall);
  const double d = Median(driverWalk);
  state.counters["c_call_us"] = c;
  state.counters["driver_walk_us"] = d;
  state.counters["c_overhead_us"] = c - d;  // target <= 1
  // Cache hits: the instrument received nothing during the run.
  state.counters["messages_sent"] = static_cast<double>(env.load.Transcript().size() + env.driverLoad.Transcript().size() - sentBefore);
}
BENCHMARK(BM_ConfigureCurrentLimitCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_DriverHeldChannel(benchmark::State& state) {
  Setup& env = Env();
  if (!env.ok) {
    state.SkipWithError("no session on the virtual load");
    return;
  }
  ComPtr<IQuelmorVekInputs> inputs;
  ComPtr<IQuelmorVekInput> input;
  env.driver->get_Inputs(inputs.ReleaseAndGetAddressOf());
  inputs->get_Item(nullptr, input.ReleaseAndGetAddressOf());
  for (auto _ : state) benchmark::DoNotOptimize(input->put_CurrentLimit(kLevel));
}
BENCHMARK(BM_DriverHeldChannel);

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so"},
                                       [](const std::function<void()>& run) {
                                         run();
                                         g_setup.reset();
                                       });
}
