#pragma once
// The setup-memory tool's program on the offscreen platform over a virtual
// load that the VISA library knows as GPIB0::1::INSTR.
// The load's header first: it names a field like a Qt keyword.
#include "support/LoadFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <memory>
#include <string>

#include "CobbetApp.h"
#include "DlgTransfer.h"
#include "FormMemData.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "appcommon/Prompt.h"
#include "appwidgets/ResourceCombo.h"
#include "appwidgets/ValueEdit.h"
#include "testsupport/child.h"

namespace vek::test {

class CobbetWindows : public CobbetLoadTest {
 protected:
  void SetUp() override {
    CobbetLoadTest::SetUp();
    WriteAliasFile("GPIB0::1::INSTR = " + load_.TcpResource() + " type=1\n");
    app_ = std::make_unique<vek::cobbet::CCobbetApp>();
    ASSERT_TRUE(app_->InitInstance({}));
    frame_ = app_->MainFrame();
  }
  void TearDown() override {
    app_.reset();
    CobbetLoadTest::TearDown();
  }
  QString Cell(int row, int column) const {
    vek::cobbet::CFormMemData* form = frame_->MemoryForm();
    if (!form) return QStringLiteral("<no memory form>");
    return Child<vek::cobbet::CMemDataModel>(form, "Model")->index(row, column).data().toString();
  }
  void Select(const QString& item) { ASSERT_TRUE(frame_->LeftView()->SelectItem(item)); }
  vek::cobbet::STOREMEM& Memory(int i) { return *app_->GetDocument().Memory(i); }
  vek::cobbet::CStoreMemContainer& Memories() { return app_->GetDocument().MemoryData().Memories(); }

  vek::app::CRecordingPrompt prompt_;
  std::unique_ptr<vek::cobbet::CCobbetApp> app_;
  vek::cobbet::CMainFrame* frame_ = nullptr;
};

// The same with the transfer dialog.
class CobbetTransferWindows : public CobbetWindows {
 protected:
  void FillDistinct() { FillDistinctMemories(Memories()); }
  // The list also holds the machine's serial ports.
  static void SelectLoad(vek::cobbet::CDlgTransfer& dialog) {
    auto* list = Child<vek::app::CResourceCombo>(&dialog, "ResourceList");
    list->setCurrentIndex(list->findText(QStringLiteral("GPIB0::1::INSTR")));
  }
  static void PickRange(vek::cobbet::CDlgTransfer& dialog, int start, int end) {
    Child<QRadioButton>(&dialog, "PartialButton")->click();
    Child<vek::app::CValueEdit>(&dialog, "StartEdit")->SetInt(start);
    Child<vek::app::CValueEdit>(&dialog, "EndEdit")->SetInt(end);
  }
  // Serves the window until the transfer has ended.
  static void WaitForEnd(vek::cobbet::CDlgTransfer& dialog) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsBusy(); }, 60000));
  }
  static void Transfer(vek::cobbet::CDlgTransfer& dialog) {
    dialog.OnTransfer();
    WaitForEnd(dialog);
  }
  // The load holds DistinctMemory in every memory; the document is new.
  void UploadAll() {
    FillDistinct();
    vek::cobbet::CDlgTransfer dialog(vek::cobbet::ETransferDirection::kUpload, *app_);
    ASSERT_TRUE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
    Transfer(dialog);
    ASSERT_EQ(prompt_.Shown().back().Text, u"Transfer has completed.");
    app_->GetDocument().OnNewDocument();
    prompt_.Clear();
  }
  // Shown and active, as a user meets it.
  static void Open(vek::cobbet::CDlgTransfer& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  static std::string FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "<none>";
  }
  static void Press(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(to, static_cast<Qt::Key>(key), modifiers);
  }
};

}  // namespace vek::test
