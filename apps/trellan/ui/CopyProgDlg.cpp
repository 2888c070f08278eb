/*
 * Offers two lists of program numbers and copies one program over another. A change in either list
 * asks CanCopyProgram whether the button may be pressed. Pressing it checks the pair again with
 * CheckCopyProgram, which also finds a copy that would go over the step budget. Only then are the
 * programs announced as changing, copied and shown again, and the document marked as modified.
 */
#include "CopyProgDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "MainFrame.h"
#include "TrellanApp.h"
#include "trellan/EditRules.h"
#include "trellan/TrellanMessages.h"

namespace vek::trellan {
namespace {

// No selection is index -1 and gives 0, which is no program; index 0 gives program 1.
int Selected(const QComboBox* list) { return list->currentIndex() < 0 ? 0 : list->currentIndex() + 1; }

}  // namespace

CCopyProgDlg::CCopyProgDlg(CTrellanApp& app, int selectedProgram, QWidget* parent)
    : QDialog(parent), m_App(app), m_From(new QComboBox(this)), m_To(new QComboBox(this)),
      m_Apply(new QPushButton(tr("&Apply"), this)) {
  // The names tests find the controls by.
  m_From->setObjectName(QStringLiteral("FromList"));
  m_To->setObjectName(QStringLiteral("ToList"));
  setWindowTitle(tr("Copy Program"));
  for (int n = 1; n <= kProgramCount; ++n) {
    m_From->addItem(QString::number(n));
    m_To->addItem(QString::number(n));
  }
  // A number outside the lists, such as 0, gives -1 and leaves both without a selection.
  const int index = selectedProgram >= 1 && selectedProgram <= kProgramCount ? selectedProgram - 1 : -1;
  m_From->setCurrentIndex(index);
  m_To->setCurrentIndex(index);
  m_Apply->setDefault(true);
  // The lists are connected only further down, so the preselection above doesn't run OnSelChange
  // and the button's first state has to be set here.
  m_Apply->setEnabled(false);

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  layout->addWidget(new QLabel(tr("Copy From:"), this), 0, 1);
  layout->addWidget(m_From, 0, 2);
  layout->addWidget(new QLabel(tr("Copy To:"), this), 1, 1);
  layout->addWidget(m_To, 1, 2);
  layout->addWidget(m_Apply, 0, 3);
  layout->setColumnStretch(2, 1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  m_From->setMinimumWidth(90);

  connect(m_From, qOverload<int>(&QComboBox::currentIndexChanged), this, &CCopyProgDlg::OnSelChange);
  connect(m_To, qOverload<int>(&QComboBox::currentIndexChanged), this, &CCopyProgDlg::OnSelChange);
  connect(m_Apply, &QPushButton::clicked, this, &CCopyProgDlg::OnApply);
}

void CCopyProgDlg::OnSelChange() { m_Apply->setEnabled(CanCopyProgram(Selected(m_From), Selected(m_To))); }

void CCopyProgDlg::OnApply() {
  CTrellanDoc& doc = m_App.GetDocument();
  if (doc.RefuseWhileTransfer()) return;
  const int from = Selected(m_From);
  const int to = Selected(m_To);
  // At this point kCopied only lets the copy go ahead; CopyProgram below carries it out.
  switch (CheckCopyProgram(doc.Data(), from, to)) {
    case ECopyProgram::kInvalid: return;
    case ECopyProgram::kOverBudget:
      app::Prompt().Message(LoadMessage(IDS_COPY_OVER_BUDGET), app::EPromptButtons::Ok, app::EPromptIcon::Warning);
      return;
    case ECopyProgram::kCopied: break;
  }
  // Placed after the checks, so that a refused copy disturbs no form, and before the copy, while
  // the old program is still in place.
  doc.ProgramsReplacing();
  CopyProgram(doc.Data(), from, to);
  // Without a main frame there is nothing to refresh, but the copy still counts as a change.
  if (CMainFrame* frame = m_App.MainFrame()) frame->RefreshForm();
  doc.SetModifiedFlag();
}

}  // namespace vek::trellan
