#pragma once
// CCopyProgDlg: copies one normal program (1 to 10) over another and stays
// open for further copies; closed with Esc or the title bar.
#include <QDialog>

class QComboBox;
class QPushButton;

namespace vek::trellan {

class CTrellanApp;

class CCopyProgDlg : public QDialog {
  Q_OBJECT

 public:
  // selectedProgram: the tree's program (0 for none), preselected in both lists.
  CCopyProgDlg(CTrellanApp& app, int selectedProgram, QWidget* parent = nullptr);

  QPushButton* ApplyButton() const { return m_Apply; }

  void OnSelChange();
  void OnApply();

 private:
  CTrellanApp& m_App;
  QComboBox* m_From;
  QComboBox* m_To;
  QPushButton* m_Apply;
};

}  // namespace vek::trellan
