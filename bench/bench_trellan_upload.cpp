// Uploading all programs (ten normal programs sharing 256 steps and the fast
// program with 1024 steps) to a virtual load over loopback: through the
// editor's upload class, and as the same driver calls made directly, in
// alternating pairs under the same machine load. Each run opens its own
// session, as the Transfer page does, and ends once the load has taken every
// command.
// Target: upload_to_driver <= 1.10 (median of the ratios of the pairs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "com/activation.h"
#include "com/bstr.h"
#include "com/comptr.h"
#include "quelmorvek/quelmorvek.h"
#include "support/bench_env.h"
#include "trellan/ProgramUpload.h"
#include "trellan/XmlDocData.h"
#include "vekload/virtual_load.h"

namespace {

using namespace vek::trellan;
using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ten normal programs with 256 steps between them, and the fast program.
void FillPrograms(CXmlDocData& doc) {
  doc.ResetPrograms();
  for (int n = 1; n <= 10; ++n) {
    CProgram& program = *doc.GetProgram(n);
    program.Memo = u"bench";
    program.Loop = 2;
    const int steps = n <= 6 ? 26 : 25;
    for (int s = 0; s < steps; ++s) {
      auto step = std::make_unique<STEPDATA>();
      step->Value = 0.5f + static_cast<float>(s) * 0.01f;
      step->Seconds = 0.25f;
      step->Trig = s % 2;
      program.Steps.Add(std::move(step));
    }
  }
  CProgram& fast = *doc.GetProgram(11);
  fast.TimeSlice = 0.001f;
  fast.EndAdrs = kFastStepCount;
  for (int s = 0; s < kFastStepCount; ++s) fast.Steps.GetAt(s)->Value = static_cast<float>(s % 100) * 0.1f;
}

// The same calls the upload makes, straight on the driver.
bool DriverOnly(const CXmlDocData& doc, const Bstr& resource) {
  ComPtr<IQuelmorVek> root;
  if (CreateDriverRoot(&root) != S_OK || InitializeDriver(root.Get(), resource.View()) != S_OK) return false;
  ComPtr<IQuelmorVekInputs> inputs;
  ComPtr<IQuelmorVekInput> input;
  ComPtr<IQuelmorVekPrograms> programs;
  if (root->get_Inputs(inputs.GetAddressOf()) != S_OK || inputs->get_Item(Bstr(u"CH1"), input.GetAddressOf()) != S_OK ||
      input->get_Programs(programs.GetAddressOf()) != S_OK)
    return false;
  for (int n = 1; n <= kProgramCount; ++n) {
    const CProgram& p = *doc.GetProgram(n);
    ComPtr<IQuelmorVekProgram> item;
    ComPtr<IQuelmorVekProgram2> program;
    if (programs->get_Item(n, item.GetAddressOf()) != S_OK || item.As(&program) != S_OK) return false;
    const LONG count = StepsToSend(p);
    program->put_Mode(static_cast<QuelmorVekProgramModeEnum>(ModeToDriverEnum(p.Mode)));
    program->put_CurrentRange(static_cast<QuelmorVekRangeTypeEnum>(p.Crange));
    program->put_VoltageRange(static_cast<QuelmorVekRangeTypeEnum>(p.Vrange));
    program->put_LastInputEnabled(p.LastInput ? VARIANT_TRUE : VARIANT_FALSE);
    program->put_LastInputValue(p.LastValue);
    program->put_Loop(p.Loop);
    program->put_ChainTo(p.Chain);
    program->put_Time(p.TimeSlice);
    program->put_Memo(Bstr(p.Memo));
    ComPtr<IQuelmorVekSteps> steps;
    if (program->put_StepCount(count) != S_OK || program->Send2() != S_OK ||
        program->get_Steps(steps.GetAddressOf()) != S_OK)
      return false;
    for (LONG s = 1; s <= count; ++s) {
      const STEPDATA& d = *p.Steps.GetAt(static_cast<int>(s - 1));
      ComPtr<IQuelmorVekStep> step;
      if (steps->get_Item(s, step.GetAddressOf()) != S_OK) return false;
      step->put_Value(d.Value);
      step->put_Time(TimeToSeconds(d.Hours, d.Minutes, d.Seconds));
      step->put_Ramp(d.Ramp ? VARIANT_TRUE : VARIANT_FALSE);
      step->put_Enabled(d.Input ? VARIANT_TRUE : VARIANT_FALSE);
      step->put_Trigger(d.Trig ? VARIANT_TRUE : VARIANT_FALSE);
      step->put_Pause(d.Pause ? VARIANT_TRUE : VARIANT_FALSE);
      if (step->Send() != S_OK) return false;
    }
  }
  return root->Close() == S_OK;
}

bool ThroughUploadClass(const CXmlDocData& doc, const Bstr& resource) {
  UPLOADREQUEST request;
  request.Resource = resource.Str();
  request.Channel = u"CH1";
  request.AllPrograms = true;
  std::atomic<bool> abort{false};
  int stepsSeen = 0;
  CUploadProgress progress;
  progress.Step = [&](int) { ++stepsSeen; };  // what the page's progress bar costs the loop
  const UPLOADRESULT result = CProgramUpload(doc.Programs()).Run(request, progress, abort);
  return result.End == EUploadEnd::kCompleted && stepsSeen == 256 + kFastStepCount;
}

void BM_AllProgramsUpload(benchmark::State& state) {
  vek::vekload::LoadConfig config;
  config.model = "6TA";
  vek::vekload::VirtualLoad load(config);
  load.StartTcp();
  const Bstr resource(vek::com::Utf8ToUtf16(load.TcpResource()));
  CXmlDocData doc;
  FillPrograms(doc);
  // A first run learns how many messages one upload makes (and warms up).
  load.ClearTranscript();
  if (!DriverOnly(doc, resource)) {
    state.SkipWithError("the driver-only upload failed");
    return;
  }
  std::size_t messages = 0;  // settled once nothing more arrives for a while
  while (load.WaitForTranscript(messages + 1, std::chrono::milliseconds(500))) messages = load.Transcript().size();
  auto timed = [&](bool viaClass) {
    load.ClearTranscript();
    const auto t0 = Clock::now();
    const bool ok = viaClass ? ThroughUploadClass(doc, resource) : DriverOnly(doc, resource);
    if (!ok || !load.WaitForTranscript(messages, std::chrono::seconds(30))) return -1.0;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  std::vector<double> upload, driver, ratio;
  bool classFirst = true;
  for (auto _ : state) {
    const double a = timed(classFirst);
    const double b = timed(!classFirst);
    if (a < 0 || b < 0) {
      state.SkipWithError("upload failed");
      return;
    }
    const double viaClass = classFirst ? a : b;
    const double direct = classFirst ? b : a;
    classFirst = !classFirst;
    upload.push_back(viaClass);
    driver.push_back(direct);
    ratio.push_back(viaClass / direct);
    state.SetIterationTime(viaClass / 1e3);
  }
  if (ratio.empty()) return;
  state.counters["upload_ms"] = Median(upload);
  state.counters["driver_ms"] = Median(driver);
  state.counters["upload_to_driver"] = Median(ratio);  // target <= 1.10
  state.counters["messages"] = static_cast<double>(messages);
  load.Stop();
}

BENCHMARK(BM_AllProgramsUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return vek::bench::RunWithComponents(argc, argv, {"vek_visa.so", "vek_iviconfigstore.so", "QuelmorVek.so"});
}
