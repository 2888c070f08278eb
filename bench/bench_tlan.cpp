// Load and save of a full *.tlan document (ten normal programs sharing 256
// steps, the fast program with 1024) against pugixml's bare parse and
// serialisation of the same file. Target: load + save within 1.5 x parse +
// serialise; the ratios are printed after the runs (medians with
// --benchmark_repetitions).
//
// What the two speed-ups of loading give, each measured alone (medians of
// five, RelWithDebInfo, on a busy 16-core machine):
// - the second reader (plain text, no tree): BM_TlanPlainReader 67-78 us
//   against BM_TlanTreeReader 172-197 us on the same text, 2.5 x faster;
//   with the tree reader alone load + save would come to about 1.8 x parse +
//   serialise, beyond the target. Kept, and with it the differential test of
//   the two readers (tests/apps/trellan/tlan_readers_test.cpp).
// - the step-record free list (StepData.cpp): BM_TlanLoad 75-85 us with it,
//   122-139 us with every record going back to the heap (plain reader
//   68 against 121 us): about 40 % of a load. Kept.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "trellan/TlanReader.h"
#include "trellan/XmlDocData.h"

namespace {

using vek::trellan::CProgram;
using vek::trellan::CProgramContainer;
using vek::trellan::CXmlDocData;
using vek::trellan::STEPDATA;

constexpr unsigned kSaveFormat =
    pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags;

struct FIXTURE {
  std::filesystem::path Dir;
  std::string Source;     // the full document
  std::string Target;     // where saves go
  pugi::xml_document Parsed;

  FIXTURE() {
    // A memory file system when there is one, so the runs compare work, not
    // the disk; VEK_BENCH_DIR picks another folder.
    const char* chosen = std::getenv("VEK_BENCH_DIR");
    std::string pattern = std::string(chosen ? chosen
                                      : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                                 : "/tmp") +
                          "/bench_tlanXXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    Dir = pattern;
    Source = (Dir / "full.tlan").string();
    Target = (Dir / "saved.tlan").string();
    CXmlDocData data;
    data.ResetPrograms();
    int value = 0;
    for (int n = 1; n <= 11; ++n) {
      CProgram& program = *data.GetProgram(n);
      program.Memo = u"Program " + std::u16string(1, static_cast<char16_t>(u'A' + n));
      program.LastValue = 0.5f * static_cast<float>(n);
      program.Loop = static_cast<std::uint16_t>(n * 3);
      if (n == 11) {
        for (int s = 0; s < 1024; ++s) {
          STEPDATA& step = *program.Steps.GetAt(s);
          step.Value = static_cast<float>(++value % 997) * 0.0375f;
          step.Trig = s % 2;
        }
        continue;
      }
      const int count = n <= 6 ? 26 : 25;  // 6 x 26 + 4 x 25 = 256
      for (int s = 0; s < count; ++s) {
        auto step = std::make_unique<STEPDATA>();
        step->Value = static_cast<float>(++value % 991) * 0.0125f;
        step->Minutes = static_cast<std::uint16_t>(s % 60);
        step->Seconds = static_cast<float>(s) * 1.25f;
        step->Ramp = s % 3 == 0;
        program.Steps.Add(std::move(step));
      }
    }
    if (!data.WritePrograms(Source)) std::abort();
    if (!Parsed.load_file(Source.c_str())) std::abort();
  }
  ~FIXTURE() {
    std::error_code error;
    std::filesystem::remove_all(Dir, error);
  }
};

FIXTURE& Fixture() {
  static FIXTURE fixture;
  return fixture;
}

std::string TextOf(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void BM_TlanLoad(benchmark::State& state) {
  CXmlDocData data;
  for (auto _ : state) {
    if (!data.ReadPrograms(Fixture().Source)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(data.GetProgram(11));
  }
}
BENCHMARK(BM_TlanLoad);

// Each reader alone on the document's text in memory (figures above).
void BM_TlanPlainReader(benchmark::State& state) {
  const std::string text = TextOf(Fixture().Source);
  for (auto _ : state) {
    CProgramContainer programs;
    if (!vek::trellan::ReadTlanPlain(text, programs)) state.SkipWithError("plain read failed");
    benchmark::DoNotOptimize(programs.GetCount());
  }
}
BENCHMARK(BM_TlanPlainReader);

void BM_TlanTreeReader(benchmark::State& state) {
  const std::string text = TextOf(Fixture().Source);
  for (auto _ : state) {
    CProgramContainer programs;
    if (!vek::trellan::ReadTlanTree(text, programs)) state.SkipWithError("tree read failed");
    benchmark::DoNotOptimize(programs.GetCount());
  }
}
BENCHMARK(BM_TlanTreeReader);

void BM_PugiParse(benchmark::State& state) {
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(Fixture().Source.c_str())) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc.first_child());
  }
}
BENCHMARK(BM_PugiParse);

void BM_TlanSave(benchmark::State& state) {
  CXmlDocData data;
  if (!data.ReadPrograms(Fixture().Source)) state.SkipWithError("read failed");
  for (auto _ : state)
    if (!data.WritePrograms(Fixture().Target)) state.SkipWithError("write failed");
}
BENCHMARK(BM_TlanSave);

void BM_PugiSerialise(benchmark::State& state) {
  for (auto _ : state)
    if (!Fixture().Parsed.save_file(Fixture().Target.c_str(), "", kSaveFormat))
      state.SkipWithError("save failed");
}
BENCHMARK(BM_PugiSerialise);

// Prints the ratios of the document's load and save to pugixml's own work.
class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Single runs, or the median when runs are repeated.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration ? !run.repetitions || run.repetitions == 1
                                            : run.aggregate_name == "median")
        m_Times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto get = [this](const char* name) {
      auto it = m_Times.find(name);
      return it == m_Times.end() ? 0.0 : it->second;
    };
    const double load = get("BM_TlanLoad"), parse = get("BM_PugiParse");
    const double save = get("BM_TlanSave"), serialise = get("BM_PugiSerialise");
    if (parse > 0 && serialise > 0) {
      std::printf("load / parse            %.2f\n", load / parse);
      std::printf("save / serialise        %.2f\n", save / serialise);
      std::printf("load+save / both        %.2f (target <= 1.5)\n", (load + save) / (parse + serialise));
    }
  }

 private:
  std::map<std::string, double> m_Times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
