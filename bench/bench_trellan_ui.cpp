// The editor's windows against the same work on the window-free classes, in
// one run on the offscreen platform: opening a full document and showing the
// fast program's 1024 steps, Fill and Paste As Insert over 256 steps, and
// start-up to the shown main window against a bare QMainWindow.
// Targets: each window path at most 2x its window-free twin; start-up at
// most 3x the bare window. Beside them each pair has a bare Qt twin (a plain
// QTableView over a plain model with the list's rows, columns and font making
// the same visible change, and a plain main window with menus, tool bar, tree
// and table and status bar for start-up): editor / bare Qt at most 1.2x.
//
// Each window side ends when the event loop has painted what the command
// changed and has nothing more to lay out or paint; each window-free side
// does exactly the model work of its twin (for the open: the document's own
// Open, the texts of the rows the window shows, the Transfer page summary).
// Both start-ups end at the first paint of their window, each after one
// untimed start of its own, and close their window untimed.
//
// Measured, medians of 3, RelWithDebInfo, 16 cores under a load of 30 to 70
// (window / window-free):
//   earlier pairs (viewport repaint only, full row texts, no paint for the
//   bare window): open 4.1 ms / 0.84 ms 4.6x; fill painted 2313 us, command
//   13.4 us / 0.83 us 15x; paste painted 3271 us, command 95 us / 11.8 us 8x;
//   start-up 9.8 ms / 0.42 ms 8.7x.
//   these pairs, before the ui changes: open 6.37 ms / 0.285 ms 26x; fill
//   painted 1066 us / 2.11 us 505x, command 9.9 us 4.7x; paste painted
//   3539 us / 6.6 us 561x, command 36 us 5.6x; start-up 6.1 ms / 0.20 ms 31x.
//   after: open 1.40 ms / 0.212 ms 6.6x; fill painted 230 us / 2.10 us 110x,
//   command 8.5 us 4.1x; paste painted 2773 us / 6.9 us 422x, command 36 us
//   5.4x; start-up 6.8 ms / 0.30 ms 24x.
// Editor / bare Qt, medians of 5 under a load of 20: open 0.65, fill 0.55,
// paste 0.68 (1.34 while the step list left its background to the windows
// behind it, which then repainted twice), start-up 0.89; single runs at this
// load vary by up to a third.
// Not one window / window-free target is met. Painting the shown rows' texts, grid and header
// alone costs several times the whole model work; a paste that makes the
// scroll bar appear paints the list twice; start-up builds and paints menus,
// toolbar, tree and status bar where the bare window paints a background.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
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
#include "appwidgets/QtText.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/EditRules.h"
#include "trellan/TransferTexts.h"

using namespace vek::trellan;

namespace {

std::string g_FullDocument;
// The rows the window shows of the fast program once scrolled to the bottom:
// the rows whose texts it asks for, and so the rows its twin formats.
int g_FirstShownRow = 0;
int g_LastShownRow = kFastStepCount - 1;
// The editor's step list as shown, so the bare table shows as many rows.
QSize g_ListSize(600, 400);

// Runs the event loop, bounded, until a paint event has come: to the widget
// given, or with none to any main window; and then on until a pass brings no
// more layout or paint work. So the loop has done all it does after the
// command (layouts, every repaint the command caused, a scroll bar shown
// late) and a shown window has really been drawn.
class CPaintWait : public QObject {
 public:
  explicit CPaintWait(QWidget* widget = nullptr) : m_Widget(widget) { qApp->installEventFilter(this); }
  ~CPaintWait() override { qApp->removeEventFilter(this); }
  bool Wait() {
    const QDeadlineTimer deadline(5000);
    while (!m_Painted && !deadline.hasExpired()) QApplication::processEvents();
    Quiet(deadline);
    const bool painted = m_Painted;
    m_Painted = false;
    return painted;
  }
  void Quiet(const QDeadlineTimer& deadline) {
    do {
      m_Busy = false;
      QApplication::processEvents();
    } while (m_Busy && !deadline.hasExpired());
  }
  // Drops a paint seen outside the measured part.
  void Forget() { m_Painted = false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
        if (m_Widget ? watched == m_Widget.data() : qobject_cast<QMainWindow*>(watched) != nullptr)
          m_Painted = true;
        m_Busy = true;
        break;
      case QEvent::LayoutRequest:
      case QEvent::UpdateRequest:
      case QEvent::Resize:
      case QEvent::Show:
        m_Busy = true;
        break;
      default: break;
    }
    return false;
  }

 private:
  QPointer<QWidget> m_Widget;
  bool m_Painted = false;
  bool m_Busy = false;
};

// Everything the event loop still holds (queued calls, deferred deletes,
// layouts and repaints), outside the measured parts.
void Settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  CPaintWait().Quiet(QDeadlineTimer(5000));
}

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

void FindShownRows() {
  CRunningEditor editor;
  QTableView* list = editor.Page()->findChild<QTableView*>(QStringLiteral("StepList"));
  CPaintWait painted(list->viewport());
  editor.app.GetDocument().OnOpenDocument(g_FullDocument);
  list->scrollToBottom();
  painted.Wait();
  g_ListSize = list->size();
  g_FirstShownRow = std::max(0, list->rowAt(0));
  const int last = list->rowAt(list->viewport()->height() - 1);
  g_LastShownRow = last >= 0 ? last : editor.Page()->RowCount() - 1;
}

void BM_OpenFullDocument_Window(benchmark::State& state) {
  CRunningEditor editor;
  QTableView* list = editor.Page()->findChild<QTableView*>(QStringLiteral("StepList"));
  CPaintWait painted(list->viewport());
  for (auto _ : state) {
    editor.app.GetDocument().OnOpenDocument(g_FullDocument);
    list->scrollToBottom();
    if (!painted.Wait()) state.SkipWithError("the step list was never painted");
  }
}

// The window-free half of the window's open: the document's own Open (read,
// swap, path and recent files), the texts of the rows shown and the Transfer
// page's program summary.
void BM_OpenFullDocument_Model(benchmark::State& state) {
  vek::app::CRecordingPrompt prompt;
  CAppOptions options;
  options.Load();
  CTrellanDoc doc(options);
  for (auto _ : state) {
    doc.OnOpenDocument(g_FullDocument);
    const CProgram& fast = *doc.GetProgram(11);
    const vek::app::CLocaleInfo separators;
    std::size_t length = 0;
    for (int row = g_FirstShownRow; row <= g_LastShownRow; ++row)
      for (int column = 0; column < kColCount; ++column)
        length += StepCellText(fast, row, column, options.InstrLimits.ModelType, separators).size();
    length += FormatProgramInfo(ComputeProgramInfo(fast), vek::app::CLocaleInfo()).size();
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
  CPageFill* fill = sheet->findChild<CPageFill*>(QStringLiteral("Fill"));
  fill->findChild<vek::app::CValueEdit*>(QStringLiteral("StartAddress"))->SetInt(1);
  fill->findChild<vek::app::CValueEdit*>(QStringLiteral("EndAddress"))->SetInt(256);
  fill->findChild<vek::app::CValueEdit*>(QStringLiteral("StartValue"))->SetFloat(0.0f);
  fill->findChild<vek::app::CValueEdit*>(QStringLiteral("EndValue"))->SetFloat(2.0f);
  CPaintWait painted(editor.Page()->findChild<QTableView*>(QStringLiteral("StepList"))->viewport());
  Settle();
  painted.Forget();
  for (auto _ : state) {
    fill->OnApply();
    if (state.range(0) && !painted.Wait()) state.SkipWithError("the step list was never painted");
  }
}

void BM_Fill256_Model(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  for (auto _ : state) benchmark::DoNotOptimize(FillSteps(*data.GetProgram(11), 1, 256, 0.0f, 2.0f));
}

// The selection at the first row and the emptied program are set up untimed
// and painted before each paste, so only the paste is measured.
void BM_PasteInsert256_Window(benchmark::State& state) {
  CRunningEditor editor;
  CTrellanDoc& doc = editor.app.GetDocument();
  for (int i = 0; i < kNspStepBudget; ++i) doc.Clipboard().Add(std::make_unique<STEPDATA>());
  editor.app.MainFrame()->LeftView()->SelectProgram(1);
  CPageEdit* page = editor.Page();
  CPaintWait painted(page->findChild<QTableView*>(QStringLiteral("StepList"))->viewport());
  page->SelectOnly(0);
  Settle();
  painted.Forget();
  for (auto _ : state) {
    page->OnPasteInsert();
    if (state.range(0) && !painted.Wait()) state.SkipWithError("the step list was never painted");
    state.PauseTiming();
    page->SelectOnly(-1);
    std::vector<int> rows(static_cast<std::size_t>(doc.GetProgram(1)->Steps.GetCount()));
    std::iota(rows.begin(), rows.end(), 0);
    page->findChild<vek::trellan::CStepListModel*>(QStringLiteral("StepModel"))->DeleteSteps(rows);
    page->SelectOnly(0);
    painted.Wait();
    state.ResumeTiming();
  }
}

// The window-free half of the window's paste: its checks and the paste.
void BM_PasteInsert256_Model(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  CStepContainer clipboard;
  for (int i = 0; i < kNspStepBudget; ++i) clipboard.Add(std::make_unique<STEPDATA>());
  CProgram& program = *data.GetProgram(1);
  for (auto _ : state) {
    if (CanPasteInsert(program, clipboard, 0) && PasteInsertRoom(data, clipboard) > 0)
      benchmark::DoNotOptimize(PasteInsert(data, program, clipboard, 0).Inserted);
    state.PauseTiming();
    program.Steps.RemoveAll();
    state.ResumeTiming();
  }
}

// Every start-up ends at the first paint of its main window; each side
// starts one window untimed first, so none pays the process's first-use
// costs (fonts, style), and each window is closed untimed. `open` makes and
// shows one.
template <class Open>
void TimeStartups(benchmark::State& state, Open open) {
  CPaintWait painted;
  const auto start = [&] {
    auto window = open();
    return std::pair{std::move(window), painted.Wait()};
  };
  start();
  Settle();
  painted.Forget();
  for (auto _ : state) {
    auto [window, shown] = start();
    if (!shown) state.SkipWithError("the main window was never painted");
    state.PauseTiming();
    window.reset();
    Settle();
    painted.Forget();
    state.ResumeTiming();
  }
}

void BM_Startup_Window(benchmark::State& state) {
  vek::app::CRecordingPrompt prompt;
  TimeStartups(state, [] {
    auto app = std::make_unique<CTrellanApp>();
    app->InitInstance({});
    return app;
  });
}

void BM_Startup_BareWindow(benchmark::State& state) {
  TimeStartups(state, [] {
    auto window = std::make_unique<QMainWindow>();
    window->resize(860, 600);
    window->show();
    return window;
  });
}

// --- Bare Qt twins -----------------------------------------------------------
// The same visible change made with plain Qt: a plain QTableView (default
// delegate) over a plain QAbstractTableModel of the same program's cell texts,
// with the step list's columns, widths, row height and font, at the step
// list's size; each does the same model work as the editor's command. So
// editor / bare Qt is what the editor's own window code costs beyond Qt.

class CPlainStepModel : public QAbstractTableModel {
 public:
  void Show(const CProgram* program) {
    beginResetModel();
    m_Program = program;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() || !m_Program ? 0 : StepRowCount(*m_Program);
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColCount; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !m_Program) return {};
    return vek::app::ToQString(StepCellText(*m_Program, index.row(), index.column(), 33, m_Separators));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    static const char* const kTitles[kColCount] = {"Step#", "Value", "Time [h:min:s.ms]", "Input", "Ramp", "Trig", "Pause"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromLatin1(kTitles[section]);
  }
  void ValuesChanged(int first, int last) { emit dataChanged(index(first, kColValue), index(last, kColValue)); }
  void BeginInsert(int first, int count) { beginInsertRows({}, first, first + count - 1); }
  void EndInsert() { endInsertRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }

 private:
  const CProgram* m_Program = nullptr;
  const vek::app::CLocaleInfo m_Separators;
};

// A plain table set up as the step list is.
void SetUpPlainTable(QTableView& table, QAbstractItemModel* model) {
  table.setModel(model);
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont font;
  font.setStyleStrategy(QFont::PreferNoShaping);
  table.setFont(font);
  table.verticalHeader()->hide();
  table.verticalHeader()->setDefaultSectionSize(table.fontMetrics().height() + 6);
  table.horizontalHeader()->setStretchLastSection(true);
  const int widths[kColCount] = {60, 80, 130, 50, 50, 50, 50};
  for (int c = 0; c < kColCount; ++c) table.setColumnWidth(c, widths[c]);
}

struct CPlainStepTable {
  CPlainStepTable() {
    SetUpPlainTable(table, &model);
    table.resize(g_ListSize);
    table.show();
    Settle();
  }
  CPlainStepModel model;
  QTableView table;
};

void BM_OpenFullDocument_BareQt(benchmark::State& state) {
  vek::app::CRecordingPrompt prompt;
  CAppOptions options;
  options.Load();
  CTrellanDoc doc(options);
  CPlainStepTable plain;
  CPaintWait painted(plain.table.viewport());
  for (auto _ : state) {
    doc.OnOpenDocument(g_FullDocument);
    plain.model.Show(doc.GetProgram(11));
    plain.table.scrollToBottom();
    if (!painted.Wait()) state.SkipWithError("the table was never painted");
  }
}

void BM_Fill256_BareQt(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  CPlainStepTable plain;
  plain.model.Show(data.GetProgram(11));
  CPaintWait painted(plain.table.viewport());
  Settle();
  painted.Forget();
  for (auto _ : state) {
    const int filled = FillSteps(*data.GetProgram(11), 1, 256, 0.0f, 2.0f);
    plain.model.ValuesChanged(0, filled - 1);
    if (!painted.Wait()) state.SkipWithError("the table was never painted");
  }
}

void BM_PasteInsert256_BareQt(benchmark::State& state) {
  CXmlDocData data;
  data.ResetPrograms();
  CStepContainer clipboard;
  for (int i = 0; i < kNspStepBudget; ++i) clipboard.Add(std::make_unique<STEPDATA>());
  CProgram& program = *data.GetProgram(1);
  CPlainStepTable plain;
  plain.model.Show(&program);
  CPaintWait painted(plain.table.viewport());
  plain.table.selectRow(0);
  Settle();
  painted.Forget();
  for (auto _ : state) {
    if (CanPasteInsert(program, clipboard, 0) && data.GetNspStepCount() < kNspStepBudget) {
      plain.model.BeginInsert(0, clipboard.GetCount());
      PasteInsert(data, program, clipboard, 0);
      plain.model.EndInsert();
    }
    if (!painted.Wait()) state.SkipWithError("the table was never painted");
    state.PauseTiming();
    plain.table.clearSelection();
    plain.model.BeginReset();
    program.Steps.RemoveAll();
    plain.model.EndReset();
    plain.table.selectRow(0);
    painted.Wait();
    state.ResumeTiming();
  }
}

// A main window like the editor's: its menus and commands, a tool bar of ten
// buttons with standard icons, the program tree beside a table, a status bar.
std::unique_ptr<QMainWindow> MakeBareMainWindow(QAbstractItemModel* model) {
  auto window = std::make_unique<QMainWindow>();
  QStyle* style = window->style();
  const struct {
    const char* Menu;
    std::vector<const char*> Commands;
  } menus[] = {{"&File", {"&New", "&Open...", "&Save", "Save &As...", "", "&Import Rillo Data...", "", "E&xit"}},
               {"&Edit", {"&Copy", "&Paste As Overwrite", "P&aste As Insert", "", "&Copy Program...",
                          "&Import Rillo Data...", "", "Instrument Pre&ferences..."}},
               {"&View", {"&Toolbar", "&Status Bar"}},
               {"&Help", {"&Help Index...", "&About Program Trellan..."}}};
  QToolBar* tools = window->addToolBar(QStringLiteral("Standard"));
  // Loaded once per process, as the editor does.
  static const std::vector<QIcon> icons = [&] {
    std::vector<QIcon> loaded;
    for (QStyle::StandardPixmap which :
         {QStyle::SP_FileIcon, QStyle::SP_DialogOpenButton, QStyle::SP_DialogSaveButton, QStyle::SP_ArrowDown,
          QStyle::SP_FileDialogDetailedView, QStyle::SP_BrowserReload, QStyle::SP_FileDialogNewFolder,
          QStyle::SP_MessageBoxInformation})
      loaded.push_back(style->standardIcon(which));
    return loaded;
  }();
  std::size_t icon = 0;
  for (const auto& m : menus) {
    QMenu* menu = window->menuBar()->addMenu(QString::fromLatin1(m.Menu));
    for (const char* command : m.Commands) {
      if (!*command) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromLatin1(command));
      action->setStatusTip(action->text());
      if (icon < icons.size() && m.Menu[1] != 'V') {
        action->setIcon(icons[icon++]);
        tools->addAction(action);
      }
    }
  }
  auto* splitter = new QSplitter(window.get());
  auto* tree = new QTreeWidget(splitter);
  tree->setHeaderHidden(true);
  auto* root = new QTreeWidgetItem(QStringList{QStringLiteral("Programs")});
  for (int n = 1; n <= 11; ++n) new QTreeWidgetItem(root, QStringList{QString::number(n)});
  tree->addTopLevelItem(root);
  root->setExpanded(true);
  auto* table = new QTableView(splitter);
  SetUpPlainTable(*table, model);
  splitter->setSizes({150, 700});
  window->setCentralWidget(splitter);
  window->statusBar()->showMessage(QStringLiteral("Ready"));
  window->resize(860, 600);
  return window;
}

void BM_Startup_BareQt(benchmark::State& state) {
  CPlainStepModel model;
  TimeStartups(state, [&] {
    auto window = MakeBareMainWindow(&model);
    window->show();
    return window;
  });
}

BENCHMARK(BM_OpenFullDocument_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFullDocument_Model)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFullDocument_BareQt)->Unit(benchmark::kMillisecond);
// Argument 1: the list is painted at once; 0: only the command's own work
// (the view paints at the next event-loop pass).
BENCHMARK(BM_Fill256_Window)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill256_Model)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill256_BareQt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteInsert256_Window)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteInsert256_Model)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasteInsert256_BareQt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Startup_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_BareWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_BareQt)->Unit(benchmark::kMillisecond);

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
    const struct {
      const char* Editor;
      const char* Bare;
      const char* Name;
    } twins[] = {{"BM_OpenFullDocument_Window", "BM_OpenFullDocument_BareQt", "open + 1024 steps"},
                 {"BM_Fill256_Window/1", "BM_Fill256_BareQt", "fill 256"},
                 {"BM_PasteInsert256_Window/1", "BM_PasteInsert256_BareQt", "paste insert 256"},
                 {"BM_Startup_Window", "BM_Startup_BareQt", "start-up"}};
    for (const auto& t : twins) {
      const double editor = m_Times[t.Editor], bare = m_Times[t.Bare];
      if (editor > 0 && bare > 0)
        std::printf("%-22s editor / bare Qt %.2f (target <= 1.2)\n", t.Name, editor / bare);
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
  FindShownRows();
  benchmark::Initialize(&argc, argv);
  CRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(state, ec);
  return 0;
}
