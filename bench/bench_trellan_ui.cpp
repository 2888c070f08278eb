// The editor's windows against the same work on the window-free classes, in
// one run on the offscreen platform: opening a full document and showing the
// fast program's 1024 steps, Fill and Paste As Insert over 256 steps, and
// start-up to the shown main window against a bare QMainWindow.
// Targets: each window path at most 2x its window-free twin; start-up at
// most 3x the bare window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FormProgSheet.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "PageEdit.h"
#include "PageFill.h"
#include "SheetEditStep.h"
#include "StepListModel.h"
#include "TrellanApp.h"
#include "appcommon/LocaleInfo.h"
#include "appcommon/Prompt.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/EditRules.h"

using namespace vek::trellan;

namespace {

std::string g_FullDocument;

void Settle() { QApplication::processEvents(); }

// Programs 1 to 10 with 256 steps together and the fast program's 1024.
std::string WriteFullDocument(const std::filesystem::path& folder) {
  CXmlDocData data;
  data.ResetPrograms();
  for (int p = 1; p <= 10; ++p)
    for (int i = 0; i < 25 + (p <= 6 ? 1 : 0); ++i) {
      auto step = std::make_unique<STEPDATA>();
      step->Value = 0.25f * static_cast<float>(i);
      step->Seconds = 1.5f;
      data.GetProgram(p)->Steps.Add(std::move(step));
    }
  for (int i = 0; i < kFastStepCount; ++i) data.GetProgram(11)->Steps.GetAt(i)->Value = 0.001f * static_cast<float>(i);
  const std::string path = (folder / "full.tlan").string();
  data.WritePrograms(path);
  return path;
}

void StoreOptions() {
  CAppOptions options;
  options.Load();
  options.Model = u"6TA";
  options.InstrLimits.ModelType = 33;
  options.Save();
}

struct CRunningEditor {
  CRunningEditor() {
    app.InitInstance({});
    app.MainFrame()->LeftView()->SelectProgram(11);
    Settle();
  }
  CPageEdit* Page() { return app.MainFrame()->ProgSheet()->EditPage(); }
  vek::app::CRecordingPrompt prompt;
  CTrellanApp app;
};

void BM_OpenFullDocument_Window(benchmark::State& state) {
  CRunningEditor editor;
  QTableView* list = editor.Page()->StepList();
  for (auto _ : state) {
    editor.app.GetDocument().OnOpenDocument(g_FullDocument);
    list->scrollToBottom();
    list->viewport()->repaint();
    benchmark::DoNotOptimize(editor.Page()->RowCount());
  }
}

void BM_OpenFullDocument_Model(benchmark::State& state) {
  CXmlDocData data;
  const vek::app::CLocaleInfo separators;
  for (auto _ : state) {
    data.LoadOrSave(false, g_FullDocument);
    const CProgram& fast = *data.GetProgram(11);
    std::size_t length = 0;
    for (int row = 0; row < StepRowCount(fast); ++row)
      for (int column = 0; column < kColCount; ++column)
        length += StepCellText(fast, row, column, 33, separators).size();
    benchmark::DoNotOptimize(length);
  }
}

void BM_Fill256_Window(benchmark::State& state) {
  CRunningEditor editor;
  editor.Page()->SelectOnly(0);
  editor.Page()->OnEditStep();
  CSheetEditStep* sheet = editor.app.StepSheet();
  sheet->SetPinned(true);
  sheet->Sheet()->SelectTab(1);
  CPageFill* fill = sheet->Fill();
  fill->StartAddress()->SetInt(1);
  fill->EndAddress()->SetInt(256);
  fill->StartValue()->SetFloat(0.0f);
  fill->EndValue()->SetFloat(2.0f);
  for (auto _ : state) {
    fill->OnApply();
    if (state.range(0)) editor.Page()->StepList()->viewport()->repaint();
  }
}

void BM_Fill256_Model(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  for (auto _ : state) benchmark::DoNotOptimize(FillSteps(*data.GetProgram(11), 1, 256, 0.0f, 2.0f));
}

void BM_PasteInsert256_Window(benchmark::State& state) {
  CRunningEditor editor;
  CTrellanDoc& doc = editor.app.GetDocument();
  for (int i = 0; i < kNspStepBudget; ++i) doc.Clipboard().Add(std::make_unique<STEPDATA>());
  editor.app.MainFrame()->LeftView()->SelectProgram(1);
  CPageEdit* page = editor.Page();
  for (auto _ : state) {
    page->SelectOnly(0);
    page->OnPasteInsert();
    if (state.range(0)) page->StepList()->viewport()->repaint();
    state.PauseTiming();
    page->SelectOnly(-1);
    page->StepModel()->BeginReset();
    doc.GetProgram(1)->Steps.RemoveAll();
    page->StepModel()->EndReset();
    state.ResumeTiming();
  }
}

void BM_PasteInsert256_Model(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  CStepContainer clipboard;
  for (int i = 0; i < kNspStepBudget; ++i) clipboard.Add(std::make_unique<STEPDATA>());
  for (auto _ : state) {
    benchmark::DoNotOptimize(PasteInsert(data, *data.GetProgram(1), clipboard, 0).Inserted);
    state.PauseTiming();
    data.GetProgram(1)->Steps.RemoveAll();
    state.ResumeTiming();
  }
}

void BM_Startup_Window(benchmark::State& state) {
  vek::app::CRecordingPrompt prompt;
  for (auto _ : state) {
    CTrellanApp app;
    app.InitInstance({});
    Settle();
    benchmark::DoNotOptimize(app.MainFrame()->isVisible());
  }
}

void BM_Startup_BareWindow(benchmark::State& state) {
  for (auto _ : state) {
    QMainWindow window;
    window.resize(860, 600);
    window.show();
    Settle();
    benchmark::DoNotOptimize(window.isVisible());
  }
}

BENCHMARK(BM_OpenFullDocument_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFullDocument_Model)->Unit(benchmark::kMillisecond);
// Argument 1: the list is painted at once; 0: only the command's own work
// (the view paints at the next event-loop pass).
BENCHMARK(BM_Fill256_Window)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill256_Model)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteInsert256_Window)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteInsert256_Model)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Startup_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_BareWindow)->Unit(benchmark::kMillisecond);

class CRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration ? !run.repetitions || run.repetitions == 1
                                            : run.aggregate_name == "median")
        m_Times[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
            run.GetAdjustedRealTime() *
                                              benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const struct {
      const char* Window;
      const char* Base;
      const char* Name;
      double Target;
    } pairs[] = {{"BM_OpenFullDocument_Window", "BM_OpenFullDocument_Model", "open + 1024 steps", 2.0},
                 {"BM_Fill256_Window/1", "BM_Fill256_Model", "fill 256", 2.0},
                 {"BM_Fill256_Window/0", "BM_Fill256_Model", "fill 256 unpainted", 2.0},
                 {"BM_PasteInsert256_Window/1", "BM_PasteInsert256_Model", "paste insert 256", 2.0},
                 {"BM_PasteInsert256_Window/0", "BM_PasteInsert256_Model", "paste unpainted", 2.0},
                 {"BM_Startup_Window", "BM_Startup_BareWindow", "start-up", 3.0}};
    for (const auto& p : pairs) {
      const double window = m_Times[p.Window], base = m_Times[p.Base];
      if (window > 0 && base > 0)
        std::printf("%-22s window / window-free %.2f (target <= %.0f)\n", p.Name, window / base, p.Target);
    }
  }

 private:
  std::map<std::string, double> m_Times;
};

}  // namespace

int main(int argc, char** argv) {
  // Never the user's own state, and no display needed.
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("bench_trellan_ui." + std::to_string(::getpid()));
  std::filesystem::create_directories(state);
  setenv("VEK_STATE_DIR", state.c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  StoreOptions();
  g_FullDocument = WriteFullDocument(state);
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(state, ec);
  return 0;
}
