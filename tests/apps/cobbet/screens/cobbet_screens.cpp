// Screenshots of the setup-memory tool: the main window with a memory shown,
// and the transfer dialog idle and in the middle of a download from the
// virtual load. Run by scripts/screenshots.sh with the output folder.
#include <cstdio>
#include <string>

// The load's header first: it names a field like a Qt keyword.
#include "vekload/virtual_load.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolTip>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "CobbetApp.h"
#include "FormMemData.h"
#include "DlgTransfer.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtPromptService.h"
#include "testsupport/child.h"
#include "visa_fixture.h"

namespace {

using vek::test::Child;

using vek::cobbet::STOREMEM;

STOREMEM SampleMemory(int i) {
  STOREMEM m;
  m.Memo = u"Battery test";
  m.Mode = u"CR";
  m.Crange = u"MED";
  m.Curr = 12.5f + static_cast<float>(i);
  m.CurrProtect = 15.0f;
  m.CurrProtectAction = u"LIM";
  m.Pow = 120.0f;
  m.PowProtect = 130.0f;
  m.Volt = 4.2f;
  m.VoltProtect = 2.8f;
  m.Cond = 0.125f;
  m.SoftStartTime = 0.05f;
  m.CountTime = 1;
  m.Response = 3;
  m.SlewRate = 1.25f;
  m.PulseFreq = 100.0f;
  m.PulseDuty = 50.0f;
  m.InputTime = 60.0f;
  float v = 0.5f;
  for (vek::cobbet::STOREPRESET* p : {&m.A, &m.B, &m.C}) {
    p->Curr_L = v; p->Curr_M = v * 10; p->Curr_H = v * 100;
    p->Pow_L = v * 2; p->Pow_M = v * 20; p->Pow_H = v * 200;
    p->Cond_L = v / 10; p->Cond_M = v; p->Cond_H = v * 10;
    p->Volt_L = v * 3; p->Volt_H = v * 30;
    v *= 2;
  }
  return m;
}

bool Save(QWidget* widget, const QString& folder, const char* name) {
  const QString path = QDir(folder).filePath(QString::fromLatin1(name));
  const bool ok = widget->grab().save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", path.toLocal8Bit().constData());
  return ok;
}

void SelectLoad(vek::cobbet::CDlgTransfer& dialog) {
  Child<vek::app::CResourceCombo>(&dialog, "ResourceList")
      ->setCurrentIndex(
          Child<vek::app::CResourceCombo>(&dialog, "ResourceList")->findText(QStringLiteral("GPIB0::1::INSTR")));
}

// Serves the window until the transfer has ended.
bool WaitForEnd(vek::cobbet::CDlgTransfer& dialog) {
  return QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 60000);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: cobbet_screens OUTPUT_FOLDER\n");
    return 2;
  }
  QApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  if (FAILED(vek::test::CallModuleEntry("DllRegisterServer"))) {
    std::fprintf(stderr, "cobbet_screens: the VISA library could not be registered\n");
    return 1;
  }
  vek::vekload::VirtualLoad load;
  load.StartTcp();
  vek::test::WriteAliasFile("GPIB0::1::INSTR = " + load.TcpResource() + " type=1\n");
  vek::app::CRecordingPrompt prompt;  // no message boxes in the pictures

  vek::cobbet::CCobbetApp cobbet;
  if (!cobbet.InitInstance({})) return 1;
  vek::cobbet::CMainFrame* frame = cobbet.MainFrame();
  for (int i = 0; i < vek::cobbet::kMemoryCount; ++i) *cobbet.GetDocument().Memory(i) = SampleMemory(i);
  frame->resize(800, 720);
  frame->LeftView()->SelectItem(QStringLiteral("3"));
  QApplication::processEvents();
  bool ok = Save(frame, folder, "cobbet_main_window.png");
  // A memo of two lines, wider than its column, with its tooltip.
  cobbet.GetDocument().Memory(5)->Memo = u"Cell 4 of pack B\nthen rest for an hour before the next discharge";
  frame->LeftView()->SelectItem(QStringLiteral("5"));
  frame->show();
  QApplication::processEvents();
  {
    // Its tooltip over the cell, then the column widened as a user would.
    auto* pane = Child<QTableView>(frame->MemoryForm(), "Pane");
    const QModelIndex memo = pane->model()->index(2, 1);
    const QRect cell = pane->visualRect(memo);
    QToolTip::showText(pane->viewport()->mapToGlobal(cell.center()), memo.data(Qt::ToolTipRole).toString(),
                       pane->viewport());
    QTest::qWait(200);  // lets the tooltip window be drawn
    const QRect around(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    const QString path = QDir(folder).filePath(QStringLiteral("cobbet_long_memo_tooltip.png"));
    ok = QApplication::primaryScreen()->grabWindow(0, around.x(), around.y(), around.width(), around.height() / 3).save(path) && ok;
    std::fprintf(stderr, "saved %s\n", path.toLocal8Bit().constData());
    QToolTip::hideText();
    pane->horizontalHeader()->resizeSection(1, 420);
    frame->LeftView()->SelectItem(QStringLiteral("4"));
    frame->LeftView()->SelectItem(QStringLiteral("5"));
    QApplication::processEvents();
    ok = Save(frame, folder, "cobbet_long_memo.png") && ok;
  }

  // The instrument gets the memories first, so the download has something to read.
  {
    vek::cobbet::CDlgTransfer upload(vek::cobbet::ETransferDirection::kUpload, cobbet);
    SelectLoad(upload);
    upload.OnTransfer();
    if (!WaitForEnd(upload)) return 1;
  }
  // The first download of a fresh start: the resource the upload used is
  // preselected, so Enter downloads.
  {
    vek::cobbet::CDlgTransfer first(vek::cobbet::ETransferDirection::kDownload, cobbet, frame);
    first.show();
    QApplication::processEvents();
    ok = Save(&first, folder, "cobbet_transfer_first_download.png") && ok;
  }
  // Neither stored resource present: the reason is in view at once.
  {
    const std::u16string up = cobbet.Options().IoResource_Up;
    cobbet.Options().IoResource_Up = u"GPIB0::8::INSTR";
    vek::cobbet::CDlgTransfer none(vek::cobbet::ETransferDirection::kDownload, cobbet, frame);
    none.show();
    QApplication::processEvents();
    ok = Save(&none, folder, "cobbet_transfer_no_resource.png") && ok;
    cobbet.Options().IoResource_Up = up;
  }
  vek::cobbet::CDlgTransfer dialog(vek::cobbet::ETransferDirection::kDownload, cobbet, frame);
  SelectLoad(dialog);
  dialog.show();
  QApplication::processEvents();
  ok = Save(&dialog, folder, "cobbet_transfer_dialog.png") && ok;
  // As small as it goes, with the range fields in use.
  {
    vek::cobbet::CDlgTransfer smallest(vek::cobbet::ETransferDirection::kUpload, cobbet, frame);
    Child<QRadioButton>(&smallest, "PartialButton")->click();
    smallest.show();
    smallest.resize(1, 1);
    QApplication::processEvents();
    ok = Save(&smallest, folder, "cobbet_transfer_minimum.png") && ok;
  }
  bool saved = false;
  QObject::connect(&dialog, &vek::cobbet::CDlgTransfer::MemoryTransferred, [&](int done) {
    if (done < 40 || saved) return;
    saved = true;
    ok = Save(&dialog, folder, "cobbet_transfer_running.png") && ok;
    Child<QPushButton>(&dialog, "CancelButton")->click();
  });
  dialog.OnTransfer();
  if (!WaitForEnd(dialog)) return 1;

  // A full instrument error list: the box fits the screen, its text scrolls.
  QString errors = QStringLiteral("SCPI Error(s)\n\n");
  for (int i = 0; i < 255; ++i) errors += QStringLiteral("(-350) \"Queue overflow\"\n");
  const std::unique_ptr<QDialog> box = vek::app::CQtPromptService::CreateBox(
      QStringLiteral("VEK6T Cobbet"), errors, vek::app::EPromptButtons::Ok, vek::app::EPromptIcon::Error, frame);
  box->show();
  QApplication::processEvents();
  ok = Save(box.get(), folder, "cobbet_error_list.png") && ok;
  return ok ? 0 : 1;
}
