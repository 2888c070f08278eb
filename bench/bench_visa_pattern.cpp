// Search-expression matching: FindRsrc runs the caller's expression against
// every alias and device name, so its cost must stay near linear in both.
#include <benchmark/benchmark.h>

#include <string>

#include "pattern.h"

namespace {

std::string Repeat(std::string_view part, std::size_t bytes) {
  std::string out;
  while (out.size() + part.size() <= bytes) out += part;
  return out;
}

void RunMatch(benchmark::State& state, const std::string& expr, const std::string& name) {
  auto pattern = vek::visa::VisaPattern::Compile(expr);
  if (!pattern) {
    state.SkipWithError("expression refused");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pattern->Matches(name));
}

// 1 KiB expression against a 1 KiB name, the worst shapes known.
void BM_PatternAnyRuns(benchmark::State& state) {
  RunMatch(state, Repeat("?*", 1024), std::string(1024, 'x'));
}
BENCHMARK(BM_PatternAnyRuns);

void BM_PatternRepeatedGroups(benchmark::State& state) {
  RunMatch(state, Repeat("(a|?)*", 1024), std::string(1024, 'a'));
}
BENCHMARK(BM_PatternRepeatedGroups);

void BM_PatternTwoRunsLongName(benchmark::State& state) {
  RunMatch(state, "?*?*", std::string(1024, 'x'));
}
BENCHMARK(BM_PatternTwoRunsLongName);

// The everyday case: every instrument name.
void BM_PatternEveryInstr(benchmark::State& state) {
  RunMatch(state, "?*::INSTR", "USB0::0x0957::0x1796::MY44001234::INSTR");
}
BENCHMARK(BM_PatternEveryInstr);

}  // namespace

BENCHMARK_MAIN();
