// FindRsrc through the resource manager with no aliases and with 200 (target:
// 200 aliases at most 2x none). Every alias stands for the same socket, so
// the search walks the same serial ports and usbtmc devices either way; the
// aliases add only their reading, matching and duplicate removal.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "com/activation.h"
#include "com/bstr.h"
#include "support/bench_env.h"
#include "sys/state.h"
#include "visa/visacom.h"

namespace {

using vek::com::Bstr;
using vek::com::ComPtr;

void WriteAliases(int count) {
  std::ofstream file(vek::sys::VisaAliasPath(), std::ios::trunc);
  for (int i = 0; i < count; ++i) file << "GPIB0::" << i + 1 << "::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n";
}

void BM_FindRsrc(benchmark::State& state) {
  const int aliases = static_cast<int>(state.range(0));
  WriteAliases(aliases);
  ComPtr<IResourceManager> rm;
  if (FAILED(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm))) {
    state.SkipWithError("no resource manager");
    return;
  }
  Bstr everything(u"?*");
  for (auto _ : state) {
    SAFEARRAY* list = nullptr;
    const HRESULT hr = rm->FindRsrc(everything, &list);
    if (hr != S_OK && !(aliases == 0 && hr == E_VISA_RSRC_NFOUND)) {
      state.SkipWithError("FindRsrc failed");
      break;
    }
    if (list) SafeArrayDestroy(list);
  }
  state.counters["aliases"] = aliases;
}
BENCHMARK(BM_FindRsrc)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so"}); }
