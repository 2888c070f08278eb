/*
 * Edits one program step on two tabs, General and Fill. AttachStep sets the step and refills both
 * pages, a page's Changed signal enables Apply, and ApplyPages has the pages write their edits.
 * Back and Next do not attach a step themselves; they ask the Edit page to select another row. The
 * program and step pointers are borrowed, so AttachStep or FollowAttachedStep must run when the
 * steps change. Closing goes through SettleChanges and then deletes the sheet, so the
 * application's pointer to it is cleared on the way.
 */
#include "SheetEditStep.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "PageEdit.h"
#include "PageFill.h"
#include "PageGeneral.h"
#include "TrellanApp.h"
#include "appcommon/Prompt.h"
#include "appwidgets/DisablablePropSheet.h"
#include "appwidgets/QtText.h"
#include "appwidgets/StatusReason.h"
#include "trellan/Program.h"

namespace vek::trellan {

CSheetEditStep::CSheetEditStep(CTrellanApp& app, CPageEdit& editPage, QWidget* parent)
    : QDialog(parent),
      m_App(app),
      m_EditPage(editPage),
      m_Sheet(new app::CDisablablePropSheet(this)),
      m_General(new CPageGeneral(*this, m_Sheet)),
      m_Fill(new CPageFill(*this, m_Sheet)),
      m_Back(new QPushButton(tr("<<&Back"), this)),
      m_Next(new QPushButton(tr("&Next>>"), this)),
      m_Apply(new QPushButton(tr("&Apply"), this)),
      m_Pin(new QToolButton(this)) {
  // The names tests find the controls by.
  m_Fill->setObjectName(QStringLiteral("Fill"));
  m_Back->setObjectName(QStringLiteral("BackButton"));
  m_Next->setObjectName(QStringLiteral("NextButton"));
  m_Pin->setObjectName(QStringLiteral("PinButton"));
  // An accepted close deletes the sheet, so it must be created with new and not be used
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  // The order fixes the tab indexes: General is 0 and Fill is 1, and AttachStep and ApplyPages use
  // these numbers.
  m_Sheet->AddPage(m_General);
  m_Sheet->AddPage(m_Fill);
  m_Pin->setCheckable(true);
  m_Pin->setAutoRaise(true);
  m_Pin->setText(tr("Pin"));
  m_Pin->setToolTip(tr("Keep the sheet open"));
  m_Pin->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
  m_Pin->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_Apply->setEnabled(false);
  // In a dialog, Enter in a field would otherwise press one of these buttons.
  m_Back->setAutoDefault(false);
  m_Next->setAutoDefault(false);
  m_Apply->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  top->addWidget(m_Pin);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_Back);
  buttons->addWidget(m_Next);
  buttons->addWidget(m_Apply);
  // The sheet may lie over the main window's status bar: it says itself
  // why it refuses a value.
  auto* reason = app::CStatusReason::InWindow(this);
  reason->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_Sheet, 1);
  layout->addWidget(reason);
  layout->addLayout(buttons);

  connect(m_Back, &QPushButton::clicked, this, &CSheetEditStep::OnBack);
  connect(m_Next, &QPushButton::clicked, this, &CSheetEditStep::OnNext);
  connect(m_Apply, &QPushButton::clicked, this, &CSheetEditStep::OnApply);
  connect(m_Pin, &QToolButton::toggled, this, &CSheetEditStep::SetPinned);
  connect(m_General, &CPageGeneral::Changed, this, [this] { m_Apply->setEnabled(true); });
  connect(m_Fill, &CPageFill::Changed, this, [this] { m_Apply->setEnabled(true); });
}

CSheetEditStep::~CSheetEditStep() {
  // Covers a sheet destroyed without being closed, for example with its parent. The comparison
  // leaves another sheet's registration alone.
  if (m_App.StepSheet() == this) m_App.SetStepSheet(nullptr);
}

// Asks nothing about unapplied edits, so SettleChanges has to come first if they matter. The pages
// are detached while Program() and Step() still give the old step.
void CSheetEditStep::AttachStep(CProgram* program, STEPDATA* step, int number) {
  if (m_Step) {
    m_General->DetachFromDocument();
    m_Fill->DetachFromDocument();
  }
  m_Program = program;
  m_Step = step;
  m_Number = number;
  RefreshPages();
  UpdateCaption();
  const bool fast = program && program->IsFast();
  // General is brought to the front before the Fill tab is disabled, so the disabled tab is not
  // the current one. No program counts as not fast.
  if (!fast) m_Sheet->TabWidget()->setCurrentIndex(0);
  m_Sheet->EnableTab(1, fast);
}

void CSheetEditStep::UpdateCaption() {
  setWindowTitle(m_Step ? tr("Step #%1 - Properties").arg(m_Number) : QString());
}

// Finds the step by its address, so steps with equal values are not confused. With two steps
// inserted ahead of step 3, it is found at index 4 and becomes step 5. The loop does not read
// through m_Step, so it also works for a step that was removed.
void CSheetEditStep::FollowAttachedStep() {
  if (!m_Step || !m_Program) return;
  for (int i = 0; i < m_Program->Steps.GetCount(); ++i) {
    if (m_Program->Steps.GetAt(i) != m_Step) continue;
    if (m_Number != i + 1) {
      m_Number = i + 1;
      UpdateCaption();
    }
    return;
  }
  AttachStep(m_Program, nullptr, 0);
}

bool CSheetEditStep::HasUnappliedChanges() const { return m_General->IsModified() || m_Fill->IsModified(); }

bool CSheetEditStep::SettleChanges(bool canStay) {
  // While the question is open, a nested call returns at once instead of asking again.
  if (!HasUnappliedChanges() || m_Settling) return true;
  m_Settling = true;
  const QString text = (m_Step ? tr("Step #%1 has changes that were not applied.").arg(m_Number)
                               : tr("The step sheet has changes that were not applied.")) +
                       QLatin1Char('\n') + tr("Apply them?");
  const app::EPromptResult answer =
      app::Prompt().Message(app::FromQString(text),
                            canStay ? app::EPromptButtons::YesNoCancel : app::EPromptButtons::YesNo,
                            app::EPromptIcon::Question);
  m_Settling = false;
  switch (answer) {
    case app::EPromptResult::Yes: {
      const bool applied = ApplyPages();
      // A failed apply with canStay returns false and leaves the edits in the fields. Without
      // canStay the user is told, the refresh drops the edits and the caller goes on.
      if (applied || canStay) return applied;
      // Leaving all the same: what could not be applied is said, not dropped unseen.
      app::Prompt().Message(app::FromQString(tr("The changes were not applied: %1")
                                                 .arg(app::StatusReasonText(&m_EditPage))),
                            app::EPromptButtons::Ok, app::EPromptIcon::Warning);
      RefreshPages();
      return true;
    }
    case app::EPromptResult::No: RefreshPages(); return true;
    default: return false;
  }
}

void CSheetEditStep::RefreshPages() {
  m_General->RefreshFromDocument();
  m_Fill->RefreshFromDocument();
  // Comes last, because a Changed signal sent during the refill would enable the button again.
  m_Apply->setEnabled(false);
}

void CSheetEditStep::OnApply() { ApplyPages(); }

bool CSheetEditStep::ApplyPages() {
  // Both pages' edits go in: the General page's first, so a fill over the
  // attached step wins; the Fill page's when it is shown or was changed.
  if (!m_General->OnApply()) return false;
  // If Fill refuses, the General page's edits are already in and Apply stays enabled.
  if ((m_Sheet->GetActiveIndex() == 1 || m_Fill->IsModified()) && !m_Fill->OnApply()) return false;
  m_Apply->setEnabled(false);
  return true;
}

void CSheetEditStep::OnBack() {
  if (!m_General->OnApply()) return;
  // Numbers start at 1 and rows at 0: from step 5 the previous row is 3. On step 1 this gives -1
  // and the sheet stays, with the General page's edits applied.
  const int row = m_Number - 2;
  if (row < 0) return;
  m_EditPage.SelectOnly(row);
}

void CSheetEditStep::OnNext() {
  if (!m_General->OnApply()) return;
  // The 1-based number is already the next 0-based row: from step 5, row 5 holds step 6.
  m_EditPage.SelectOnly(m_Number);
}

void CSheetEditStep::SetPinned(bool pinned) {
  m_Pinned = pinned;
  if (m_Pin->isChecked() != pinned) m_Pin->setChecked(pinned);
}

void CSheetEditStep::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    // Without this, a sheet that was never active could close on its first activation change.
    m_WasActive = true;
  } else if (m_WasActive && !m_Pinned && isVisible() && !m_Settling) {
    // Queued so that the close, which may open a question, runs after this event has been handled.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void CSheetEditStep::closeEvent(QCloseEvent* event) {
  if (!SettleChanges(true)) {
    event->ignore();
    return;
  }
  // Cleared now because deletion follows the close only later; until then the application would
  // still find this sheet.
  if (m_App.StepSheet() == this) m_App.SetStepSheet(nullptr);
  QDialog::closeEvent(event);
}

}  // namespace vek::trellan
