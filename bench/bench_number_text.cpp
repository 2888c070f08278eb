// Number texts of instrument commands and files: "%0.*f" of the values the
// drivers and programs write, of floats, and of large values near where the
// exact-integer way hands over to the general one; and such texts scanned.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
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

std::vector<float> Floats() {
  const auto doubles = InstrumentValues();
  return std::vector<float>(doubles.begin(), doubles.end());
}

// The texts the files and replies carry, to be scanned back.
std::vector<std::string> Texts(int decimals) {
  std::vector<std::string> texts;
  for (double v : InstrumentValues()) texts.push_back(vek::text::FormatFixed(v, decimals));
  return texts;
}

template <class T>
void BM_FormatFixed(benchmark::State& state, const std::vector<T>& values) {
  const int decimals = static_cast<int>(state.range(0));
  char buffer[kFixedTextCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatFixedTo(buffer, values[i++ & 4095], decimals));
    benchmark::ClobberMemory();
  }
}
BENCHMARK_CAPTURE(BM_FormatFixed, Double, InstrumentValues())->Arg(3)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK_CAPTURE(BM_FormatFixed, LargeDouble, LargeValues())->Arg(4)->Arg(6);
BENCHMARK_CAPTURE(BM_FormatFixed, Float, Floats())->Arg(3)->Arg(4);

template <class T>
void BM_Scan(benchmark::State& state, bool (vek::text::CTextScanner::*read)(T&, bool)) {
  const auto texts = Texts(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  T v = 0;
  for (auto _ : state) {
    vek::text::CTextScanner scan(texts[i++ & 4095]);
    benchmark::DoNotOptimize((scan.*read)(v, false));
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK_CAPTURE(BM_Scan, Double, &vek::text::CTextScanner::Double)->Arg(3)->Arg(6);
BENCHMARK_CAPTURE(BM_Scan, Float, &vek::text::CTextScanner::Float)->Arg(3)->Arg(6);

}  // namespace

BENCHMARK_MAIN();
