#pragma once
// The setup-memory tool's program on the offscreen platform over a virtual
// load that the VISA library knows as GPIB0::1::INSTR.
// The load's header first: it names a field like a Qt keyword.
#include "support/LoadFixture.h"

#include <QString>
#include <memory>

#include "CobbetApp.h"
#include "FormMemData.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "appcommon/Prompt.h"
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

  vek::app::CRecordingPrompt prompt_;
  std::unique_ptr<vek::cobbet::CCobbetApp> app_;
  vek::cobbet::CMainFrame* frame_ = nullptr;
};

}  // namespace vek::test
