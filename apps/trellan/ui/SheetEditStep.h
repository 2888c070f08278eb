#pragma once
// CSheetEditStep: the modeless step property sheet. It follows the Edit
// page's selection, moves to the previous or next step with Back and Next,
// closes itself when it loses the activation unless pinned, and closes when
// the tree selection changes or the programs are replaced.
#include <QDialog>

class QPushButton;
class QToolButton;

namespace vek::app {
class CDisablablePropSheet;
struct STEPDATA;
}

namespace vek::trellan {

class CTrellanApp;
class CPageEdit;
class CPageGeneral;
class CPageFill;
class CProgram;
using app::STEPDATA;

class CSheetEditStep : public QDialog {
  Q_OBJECT

 public:
  CSheetEditStep(CTrellanApp& app, CPageEdit& editPage, QWidget* parent = nullptr);
  ~CSheetEditStep() override;

  // Shows that step (null: none, the end marker); number is 1-based.
  void AttachStep(CProgram* program, STEPDATA* step, int number);
  // The caption of the attached step (empty for none).
  void UpdateCaption();
  // The pages refill (their limits follow the Edit page's mode and ranges).
  void RefreshPages();
  // Steps were inserted, pasted or deleted: the number and caption follow
  // the attached step to its new row (a step that went detaches the sheet).
  void FollowAttachedStep();
  // A change typed and not applied: the user is asked to apply it (Yes),
  // discard it (No) or, with `canStay`, stay on it (Cancel). True when the
  // sheet may move on: nothing was pending, it was applied or discarded.
  bool SettleChanges(bool canStay);
  bool HasUnappliedChanges() const;

  CProgram* Program() const { return m_Program; }
  STEPDATA* Step() const { return m_Step; }
  int StepNumber() const { return m_Number; }
  CPageEdit& EditPage() const { return m_EditPage; }
  CTrellanApp& App() const { return m_App; }

  void OnBack();
  void OnNext();
  void OnApply();
  void SetPinned(bool pinned);

  app::CDisablablePropSheet* Sheet() const { return m_Sheet; }
  CPageGeneral* General() const { return m_General; }
  QPushButton* ApplyButton() const { return m_Apply; }

 protected:
  void changeEvent(QEvent* event) override;
  // Asks about a pending change first; Cancel keeps the sheet open.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Both pages' pending changes; false when a field refused (it says why).
  bool ApplyPages();

  CTrellanApp& m_App;
  CPageEdit& m_EditPage;
  app::CDisablablePropSheet* m_Sheet;
  CPageGeneral* m_General;
  CPageFill* m_Fill;
  QPushButton* m_Back;
  QPushButton* m_Next;
  QPushButton* m_Apply;
  QToolButton* m_Pin;
  CProgram* m_Program = nullptr;
  STEPDATA* m_Step = nullptr;
  int m_Number = 0;
  bool m_Pinned = false;
  bool m_WasActive = false;
  // Set while the user is asked about a pending change.
  bool m_Settling = false;
};

}  // namespace vek::trellan
