#pragma once
// CSheetPreferences: the instrument preferences, run modally by the
// Preferences command and by the start-up check when no model is stored. OK
// applies the Instruments page and saves the options; Cancel changes nothing.
#include <QDialog>

class QDialogButtonBox;
class QTabWidget;

namespace vek::trellan {

class CAppOptions;
class CPagePrefInstr;

class CSheetPreferences : public QDialog {
  Q_OBJECT

 public:
  CSheetPreferences(CAppOptions& options, QWidget* parent = nullptr);

  void accept() override;

 private:
  QTabWidget* m_Tabs;
  CPagePrefInstr* m_Page;
  QDialogButtonBox* m_Buttons;
};

}  // namespace vek::trellan
