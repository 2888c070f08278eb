#pragma once
// The running editor for one test: options stored first (model type, model
// name, limits), then the application with its main window, a recording
// prompt answering every message box and counting beeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "FormProgSheet.h"
#include "LeftView.h"
#include "MainFrame.h"
#include "PageEdit.h"
#include "SheetEditStep.h"
#include "StepListModel.h"
#include "TrellanApp.h"
#include "appcommon/LocaleInfo.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"
#include "appwidgets/StatusReason.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/AppOptions.h"
#include "trellan/XmlDocData.h"

namespace vek::test {

// A number as the fields show it: a point-decimal text in the user's separators.
inline QString Shown(std::u16string_view pointText) {
  return app::ToQString(app::CLocaleInfo().ToLocaleNumber(pointText));
}

// Writes a document at path whose program `number` carries `memo`.
inline bool WriteDocument(const std::string& path, int number, const std::u16string& memo) {
  trellan::CXmlDocData data;
  data.ResetPrograms();
  data.GetProgram(number)->Memo = memo;
  return data.WritePrograms(path);
}

class TrellanUi : public ::testing::Test {
 protected:
  void TearDown() override {
    m_App.reset();
    QApplication::processEvents();
  }

  // Stores the options the editor then loads, and starts it.
  void Start(DWORD modelType = 0, const char16_t* model = u"6TA", QStringList arguments = {}) {
    trellan::CAppOptions options;
    options.Load();
    options.InstrLimits.ModelType = modelType;
    options.Model = model;
    options.Save();
    m_App = std::make_unique<trellan::CTrellanApp>();
    m_Started = m_App->InitInstance(arguments);
  }

  trellan::CMainFrame* Frame() { return m_App->MainFrame(); }
  trellan::CTrellanDoc& Doc() { return m_App->GetDocument(); }
  trellan::CProgram& Program(int number) { return *Doc().GetProgram(number); }

  // Selects a program in the tree as the user would; false when refused.
  bool Select(int number) { return Frame()->LeftView()->SelectProgram(number); }
  trellan::CPageEdit* Page() {
    trellan::CFormProgSheet* sheet = Frame()->ProgSheet();
    return sheet ? sheet->EditPage() : nullptr;
  }
  int SelectedProgram() { return Frame()->LeftView()->GetSelectedProgramNumber(); }
  // Why the last refusal refused, as the status bar says it now.
  QString Status() { return app::StatusReasonText(Frame()); }
  void ClearStatus() { app::ClearStatusReason(Frame()); }

  QStringList TreePrograms() {
    QStringList names;
    QTreeWidgetItem* root = Frame()->LeftView()->Tree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) names << root->child(i)->text(0);
    return names;
  }

  void AddSteps(int number, int count, float value = 0.0f) {
    for (int i = 0; i < count; ++i) {
      auto step = std::make_unique<trellan::STEPDATA>();
      step->Value = value;
      Program(number).Steps.Add(std::move(step));
    }
  }

  app::CRecordingPrompt m_Prompt;
  std::unique_ptr<trellan::CTrellanApp> m_App;
  bool m_Started = false;
};

}  // namespace vek::test
