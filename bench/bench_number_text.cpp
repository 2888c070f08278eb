// Number texts of instrument commands and files: "%0.*f" of the values the
// drivers and programs write, of floats, and of large values near where the
// exact-integer way hands over to the general one.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "text/number_text.h"

namespace {

using vek::text::FormatFixedTo;
using vek::text::kFixedTextCapacity;

std::vector<double> InstrumentValues() {
  std::mt19937_64 random(7);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) values.push_back(static_cast<double>(random() % 2000000) / 1000.0 - 100.0);
  return values;
}

std::vector<double> LargeValues() {
  std::mt19937_64 random(8);
  std::uniform_real_distribution<double> band(1.8e13, 9e15);
  std::vector<double> values;
  for (int i = 0; i < 4096; ++i) values.push_back(band(random));
  return values;
}

void BM_FormatFixedDouble(benchmark::State& state) {
  const auto values = InstrumentValues();
  const int decimals = static_cast<int>(state.range(0));
  char buffer[kFixedTextCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixedTo(buffer, values[i++ & 4095], decimals));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFixedDouble)->Arg(3)->Arg(4)->Arg(5)->Arg(6);

void BM_FormatFixedLargeDouble(benchmark::State& state) {
  const auto values = LargeValues();
  const int decimals = static_cast<int>(state.range(0));
  char buffer[kFixedTextCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixedTo(buffer, values[i++ & 4095], decimals));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFixedLargeDouble)->Arg(4)->Arg(6);

void BM_FormatFixedFloat(benchmark::State& state) {
  const auto doubles = InstrumentValues();
  std::vector<float> values(doubles.begin(), doubles.end());
  const int decimals = static_cast<int>(state.range(0));
  char buffer[kFixedTextCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixedTo(buffer, values[i++ & 4095], decimals));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFixedFloat)->Arg(3)->Arg(4);

}  // namespace

BENCHMARK_MAIN();
