#pragma once
// CSheetPreferences: the instrument preferences, run modally by the
// Preferences command and by the start-up check when no model is stored.
#include <QDialog>

namespace vek::trellan {

class CAppOptions;

class CSheetPreferences : public QDialog {
  Q_OBJECT

 public:
  CSheetPreferences(CAppOptions& options, QWidget* parent = nullptr);

 private:
  CAppOptions& m_Options;
};

}  // namespace vek::trellan
