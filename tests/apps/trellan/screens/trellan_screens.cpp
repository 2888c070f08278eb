// Saves screenshots of the editor's windows into the folder given as the
// first argument: the main window with a program open (also at its minimum
// size), the step sheet on both pages, the Copy Program dialog and the about
// box.
#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "CopyProgDlg.h"
#include "FormProgSheet.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "PageEdit.h"
#include "SheetEditStep.h"
#include "TrellanApp.h"
#include "appcommon/Prompt.h"
#include "appwidgets/AboutBox.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/StatusReason.h"
#include "trellan/AppOptions.h"

using namespace vek::trellan;

namespace {

// Handling one event can post others, such as a layout request followed by a repaint, so a single
// pass may leave a window half drawn.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool Save(QWidget* widget, const QDir& folder, const char* name) {
  Settle();
  const QString path = folder.filePath(QString::fromLatin1(name));
  const bool ok = widget->grab().save(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", path.toLocal8Bit().constData());
  return ok;
}

// Fills the list with rows that differ in each column shown. Step i = 5, for example, gets value
// 4.25, 2 min, 6.5 s, ramp 1 and no trigger, while i = 4 has a trigger and no ramp.
void AddSteps(CProgram& program, int count) {
  for (int i = 0; i < count; ++i) {
    auto step = std::make_unique<STEPDATA>();
    step->Value = 0.5f + 0.75f * static_cast<float>(i);
    step->Minutes = static_cast<std::uint16_t>(i % 3);
    step->Seconds = 1.5f + static_cast<float>(i);
    step->Ramp = i % 2;
    step->Trig = i % 4 == 0;
    program.Steps.Add(std::move(step));
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: trellan_screens OUTPUT_FOLDER\n");
    return 2;
  }
  QDir folder(QString::fromLocal8Bit(argv[1]));
  folder.mkpath(QStringLiteral("."));
  vek::app::CRecordingPrompt prompt;  // no message box may wait for an answer here

  {
    // The model is stored before the application object exists, so that a start which reads the
    // settings finds it.
    CAppOptions options;
    options.Load();
    options.Model = u"6TA";
    options.InstrLimits.ModelType = 33;
    options.Save();
  }
  CTrellanApp trellan;
  if (!trellan.InitInstance({})) return 1;
  CMainFrame* frame = trellan.MainFrame();
  CProgram& program = *trellan.GetDocument().GetProgram(3);
  program.Memo = u"Ramp test";
  program.Crange = 1;
  AddSteps(program, 12);
  bool ok = true;
  // Program 3 is already filled but not yet selected here. The &= does not short-circuit, so later
  // pictures are taken even after one has failed.
  ok &= Save(frame, folder, "trellan_main_blank.png");
  frame->LeftView()->SelectProgram(3);
  CPageEdit* page = frame->ProgSheet()->EditPage();
  page->SelectOnly(1);
  ok &= Save(frame, folder, "trellan_main_program.png");

  page->OnEditStep();
  CSheetEditStep* sheet = trellan.StepSheet();
  // StepSheet() may return null, so the pointer is tested each time before it is used.
  if (sheet) {
    sheet->SetPinned(true);
    ok &= Save(sheet, folder, "trellan_step_sheet_general.png");
  }
  frame->LeftView()->SelectProgram(11);
  // The page and the sheet are fetched again after the change of program instead of reusing the
  // pointers from program 3.
  page = frame->ProgSheet()->EditPage();
  page->SelectOnly(4);
  ok &= Save(frame, folder, "trellan_main_fast_program.png");
  page->OnEditStep();
  sheet = trellan.StepSheet();
  if (sheet) {
    sheet->SetPinned(true);
    // Tabs count from 0, so this is the second page of the sheet.
    sheet->Sheet()->SelectTab(1);
    ok &= Save(sheet, folder, "trellan_step_sheet_fill.png");
    trellan.CloseStepSheet();
  }

  // The smallest main window: nothing may be cut off.
  const QSize normal = frame->size();
  frame->resize(frame->minimumSize());
  program.Memo = u"Ramp test 1";  // the memo's 11 characters
  // Program 11 was selected until now, so coming back to 3 makes the page show the memo just set.
  frame->LeftView()->SelectProgram(3);
  ok &= Save(frame, folder, "trellan_min_program.png");
  frame->LeftView()->SelectProgram(11);
  ok &= Save(frame, folder, "trellan_min_fast_program.png");
  // Eleven of the widest characters, the cursor after them: none scrolled out.
  program.Memo = u"MWMWMWMWMWM";
  frame->LeftView()->SelectProgram(3);
  if (auto* memo = frame->ProgSheet()->EditPage()->findChild<QLineEdit*>(QStringLiteral("Memo"))) {
    memo->setFocus();
    // Moves the cursor behind the last character without selecting any text.
    memo->end(false);
  }
  ok &= Save(frame, folder, "trellan_min_memo_widest.png");
  program.Memo = u"Ramp test";
  // The next pictures are taken at the size the window had before it was shrunk.
  frame->resize(normal);

  // Refusals as the user sees them: the reason stays in the status bar while
  // the pointer's tool-button prompt takes the message part.
  frame->LeftView()->SelectProgram(3);
  // The hook answers a request for a file name with a path in the output folder, so no file dialog
  // has to be operated.
  frame->SetBrowseHook([&](bool) { return (folder.filePath(QStringLiteral("never.tlan"))).toStdString(); });
  page = frame->ProgSheet()->EditPage();
  if (auto* last = page->findChild<QLineEdit*>(QStringLiteral("LastValue"))) {
    last->setText(QStringLiteral("99999"));
    frame->RunCommand(vek::app::ID_FILE_SAVE);
    if (auto* tools = frame->findChild<QToolBar*>(QStringLiteral("toolbar"))) {
      // The event stands in for the pointer resting on the Save button: it carries the action's
      // status tip and goes to the button itself. sendEvent delivers it at once, so a local object
      // is enough.
      QStatusTipEvent tip(frame->Action(vek::app::ID_FILE_SAVE)->statusTip());
      QApplication::sendEvent(tools->widgetForAction(frame->Action(vek::app::ID_FILE_SAVE)), &tip);
    }
    ok &= Save(frame, folder, "trellan_refusal_last_value.png");
    // The field gets a valid value again, so the refused one does not disturb the steps that
    // follow.
    last->setText(QStringLiteral("0"));
  }
  if (auto* memo = page->findChild<QLineEdit*>(QStringLiteral("Memo"))) {
    memo->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("two\nlines"));
    // With the whole text selected, the paste would replace the memo. The clipboard text has a
    // line break, which a one-line memo cannot hold.
    memo->selectAll();
    memo->paste();
    ok &= Save(frame, folder, "trellan_refusal_memo.png");
    memo->setText(QString());
  }
  // A character a field cannot take, typed: refused with its reason.
  if (auto* last = page->findChild<QLineEdit*>(QStringLiteral("LastValue"))) {
    last->setFocus();
    last->setText(QString());
    // Each character is sent as its own key press, because setText would bypass the field's
    // handling of typed keys. For digits and the comma, the Qt key code equals the character code.
    for (QChar c : QStringLiteral("12,5")) {
      QKeyEvent press(QEvent::KeyPress, int{c.unicode()}, Qt::NoModifier, QString(c));
      QApplication::sendEvent(last, &press);
    }
    ok &= Save(frame, folder, "trellan_refusal_typed_character.png");
    last->setText(QStringLiteral("0"));
    // Without this the reason for the typed character would still be in the status bar of the next
    // pictures.
    vek::app::ClearStatusReason(frame);
  }
  page->SelectOnly(1);
  page->OnEditStep();
  sheet = trellan.StepSheet();
  if (sheet) {
    sheet->SetPinned(true);
    if (auto* hours = sheet->findChild<QLineEdit*>(QStringLiteral("Hours"))) {
      // 1000 is one more than the 999 hours a step can have, so applying it is refused and the
      // sheet stays open for both pictures.
      hours->setText(QStringLiteral("1000"));
      sheet->OnApply();
    }
    ok &= Save(frame, folder, "trellan_refusal_step_hours_main.png");
    ok &= Save(sheet, folder, "trellan_refusal_step_hours_sheet.png");
    trellan.CloseStepSheet(false);
  }
  // Removes the hook, which refers to the local folder variable.
  frame->SetBrowseHook({});

  frame->LeftView()->SelectProgram(3);
  CCopyProgDlg copy(trellan, 3, frame);
  // show() returns at once, whereas exec() would wait for the user to close the dialog.
  copy.show();
  ok &= Save(&copy, folder, "trellan_copy_program.png");
  copy.close();

  vek::app::CAboutBox about(QStringLiteral("VEK6T Program Trellan"), QStringLiteral("1.0.0"),
                            QStringLiteral("Sequence programs for the Vek electronic loads."), frame);
  about.show();
  ok &= Save(&about, folder, "trellan_about.png");
  about.close();
  // The steps and memos above changed the document; clearing the flag keeps it from counting as
  // unsaved when the program ends.
  trellan.GetDocument().SetModifiedFlag(false);
  return ok ? 0 : 1;
}
