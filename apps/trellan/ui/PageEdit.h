#pragma once
// CPageEdit: the first page of the program form. The upper group edits the
// program's header fields, the lower group is the step list with Insert,
// Edit... and Delete and the step clipboard commands. The rules themselves
// (limits, divisors, units, step limits, clipboard) are in EditRules.
#include <QLineEdit>
#include <vector>

#include "appwidgets/ValidateBases.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace vek::app {
class CComboDisabled;
class CValueEdit;
}  // namespace vek::app

namespace vek::trellan {

class CTrellanApp;
class CProgram;
class CStepListModel;
class CMemoValidator;

// The memo field: only characters 32 to 126 without '"' and ';' can be typed,
// and at most 11 of them, typed or pasted. A longer memo read from a file is
// shown whole (no edit makes it longer) and refused when the page is saved.
class CMemoTextbox : public QLineEdit {
  Q_OBJECT

 public:
  explicit CMemoTextbox(QWidget* parent = nullptr);
  // Shows the program's memo as it is.
  void ShowMemo(const QString& memo);
  void FocusAndSelect();
  // Why the text cannot be stored; empty when it can.
  QString RefusalText() const;
  // The width that shows any memo of 11 characters without scrolling.
  int WidthForFullMemo() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnInputRejected();

  CMemoValidator* m_Validator;
  bool m_Showing = false;
};

class CPageEdit : public app::CValidatePropPage {
  Q_OBJECT

 public:
  explicit CPageEdit(CTrellanApp& app, QWidget* parent = nullptr);
  ~CPageEdit() override;

  void SetProgramNumber(int number) { m_ProgramNumber = number; }
  int GetProgramNumber() const { return m_ProgramNumber; }
  CProgram* Program() const { return m_Program; }

  void RefreshFromDocument() override;
  void DetachFromDocument() override {}
  // The programs are about to be replaced: let go of the program and its steps.
  void DetachProgram();
  bool SaveAndValidate() override;
  bool OnKillActive() override;
  // After the program was replaced from outside (an import): a message names
  // every field left out of range and the first step outside the mode's
  // limits, and the first of them is selected. False when all is in range.
  bool ReportOutOfRange();
  bool HasStepOutside() const;

  // Step commands.
  void OnInsertStep();
  void OnDeleteSteps();
  void OnEditStep();
  void OnEditCopy();
  void OnPasteOverwrite();
  void OnPasteInsert();
  // The three at once from one reading of the selection: the menus and the
  // toolbar ask after every change of the selection or the steps.
  struct STEPCOMMANDS {
    bool Copy = false;
    bool PasteOverwrite = false;
    bool PasteInsert = false;
  };
  STEPCOMMANDS StepCommandStates() const;

  // Selects exactly one row and shows it (no row for an index out of range).
  void SelectOnly(int row);
  std::vector<int> SelectedRows() const;
  int FirstSelectedRow() const;
  int RowCount() const;
  // The text of the Mode list's selection.
  QString CurrentModeText() const;
  // Repaints the step list after a change made elsewhere (step sheet).
  void StepsChanged();
  // The same after a change of the values of rows first to last alone.
  void StepValuesChanged(int first, int last);

  // The controls, for the program form and for tests.

 signals:
  void CommandStatesChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnModeChange();
  void OnRangeChange();
  void OnFieldChange();
  void OnStepSelChange(int row);
  // Rows were inserted or deleted: the step sheet follows its step.
  void StepRowsMoved();
  void MarkModified();
  // The row of the first step outside the program's mode limits, or -1.
  int FirstStepOutsideLimits() const;
  // A step outside the limits was refused: the reason goes once none is.
  void ClearStepRefusalWhenGone();
  // Beeps and says in the status bar why the step list refused a command.
  void RefuseStepCommand(const QString& reason);
  void RefreshStepSheet();
  void ShowListMenu(QPoint globalPos);
  // Where the list's menu opens when the keyboard asks for it.
  QPoint KeyboardMenuPos() const;

  CTrellanApp& m_App;
  int m_ProgramNumber = 0;
  CProgram* m_Program = nullptr;
  bool m_Refreshing = false;

  CMemoTextbox* m_Memo;
  app::CComboDisabled* m_Mode;
  app::CComboDisabled* m_CRange;
  app::CComboDisabled* m_VRange;
  QComboBox* m_LastInput;
  app::CValueEdit* m_LastValue;
  QLabel* m_Unit;
  app::CValueEdit* m_Loop;
  app::CValueEdit* m_Chain;
  app::CValueEdit* m_TimeSlice;
  app::CValueEdit* m_EndAddress;
  QPushButton* m_Insert;
  QPushButton* m_Edit;
  QPushButton* m_Delete;
  QTableView* m_List;
  CStepListModel* m_Model;
};

}  // namespace vek::trellan
