#include "DlgTransfer.h"

#include <QApplication>
#include <algorithm>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "CobbetApp.h"
#include "appcommon/Prompt.h"
#include "appcommon/ResourceList.h"
#include "appwidgets/QtText.h"
#include "appwidgets/QtTransferRunner.h"
#include "appwidgets/ResourceCombo.h"
#include "appwidgets/StatusReason.h"
#include "appwidgets/ValueEdit.h"
#include "appwidgets/WaitCursor.h"
#include "cobbet/CobbetMessages.h"

namespace vek::cobbet {

CDlgTransfer::CDlgTransfer(ETransferDirection direction, CCobbetApp& app, QWidget* parent)
    : app::CValidateDialog(parent),
      m_Direction(direction),
      m_App(app),
      m_Cancel(new QPushButton(this)),
      m_Progress(new QProgressBar(this)),
      m_End(new app::CValueEdit(this)),
      m_Start(new app::CValueEdit(this)),
      m_Resources(new app::CResourceCombo(this)),
      m_Transfer(new QPushButton(this)),
      m_All(new QRadioButton(tr("&All"), this)),
      m_Partial(new QRadioButton(tr("&Partial"), this)),
      m_Status(app::CStatusReason::InWindow(this)),
      m_Runner(new app::CQtTransferRunner(&app.GetDocument(), this)) {
  // The names tests find the controls by.
  m_Resources->setObjectName(QStringLiteral("ResourceList"));
  m_Transfer->setObjectName(QStringLiteral("TransferButton"));
  m_Cancel->setObjectName(QStringLiteral("CancelButton"));
  m_Progress->setObjectName(QStringLiteral("Progress"));
  m_All->setObjectName(QStringLiteral("AllButton"));
  m_Partial->setObjectName(QStringLiteral("PartialButton"));
  m_Start->setObjectName(QStringLiteral("StartEdit"));
  m_End->setObjectName(QStringLiteral("EndEdit"));
  m_Status->setObjectName(QStringLiteral("StatusText"));
  const bool upload = direction == ETransferDirection::kUpload;
  setWindowTitle(app::ToQString(LoadMessage(upload ? IDS_UPLOAD_CAPTION : IDS_DOWNLOAD_CAPTION)));
  m_Transfer->setText(app::ToQString(LoadMessage(upload ? IDS_UPLOAD : IDS_DOWNLOAD)));
  // Typing a range does not change the document.
  m_Start->SetNotify(false);
  m_End->SetNotify(false);

  auto* layout = new QVBoxLayout(this);
  auto* info = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QLabel(tr("Transfers contents of Store Memories. \nIf you use ASRL (RS232), make sure to "
                             "set the instrument to 19200bps/N/8/2/AckOFF."),
                          this);
  text->setWordWrap(true);
  info->addWidget(icon);
  info->addWidget(text, 1);
  layout->addLayout(info);

  auto* resourceLabel = new QLabel(tr("VISA I/O &Resource"), this);
  resourceLabel->setBuddy(m_Resources);
  layout->addWidget(resourceLabel);
  m_Resources->setEditable(false);
  m_Resources->setMinimumContentsLength(28);
  layout->addWidget(m_Resources);

  auto* options = new QGroupBox(tr("Transfer Options"), this);
  auto* grid = new QGridLayout(options);
  auto* startLabel = new QLabel(tr("&Start Memory#"), options);
  auto* endLabel = new QLabel(tr("&End Memory#"), options);
  startLabel->setBuddy(m_Start);
  endLabel->setBuddy(m_End);
  grid->addWidget(m_All, 0, 0);
  grid->addWidget(m_Partial, 1, 0);
  grid->addWidget(startLabel, 0, 1);
  grid->addWidget(m_Start, 0, 2);
  grid->addWidget(endLabel, 1, 1);
  grid->addWidget(m_End, 1, 2);
  // Room for the widest number of the range, whatever the dialog's size.
  for (app::CValueEdit* edit : {m_Start, m_End})
    edit->setMinimumWidth(edit->minimumSizeHint().width() + edit->fontMetrics().horizontalAdvance(QStringLiteral("999")));
  layout->addWidget(options);

  // Why a transfer was refused, where the user is looking.
  // Also the fields' refusals: the dialog may lie over the main window's
  // status bar. Its line keeps its room while empty, so nothing jumps.
  m_Status->setMinimumHeight(m_Status->fontMetrics().height());
  QSizePolicy keepRoom = m_Status->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  m_Status->setSizePolicy(keepRoom);
  layout->addWidget(m_Status);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_Progress, 1);
  buttons->addWidget(m_Transfer);
  buttons->addWidget(m_Cancel);
  layout->addLayout(buttons);

  // Enter right after opening transfers; Tab runs top to bottom.
  m_Transfer->setDefault(true);
  QWidget::setTabOrder(m_Resources, m_All);
  QWidget::setTabOrder(m_All, m_Partial);
  QWidget::setTabOrder(m_Partial, m_Start);
  QWidget::setTabOrder(m_Start, m_End);
  QWidget::setTabOrder(m_End, m_Transfer);
  QWidget::setTabOrder(m_Transfer, m_Cancel);
  m_Resources->setFocus();
  // Tab stops at the checked choice of the two, as arrows move between them.
  for (QRadioButton* choice : {m_All, m_Partial})
    connect(choice, &QRadioButton::toggled, this, [this] {
      for (QRadioButton* button : {m_All, m_Partial})
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    });

  connect(m_Transfer, &QPushButton::clicked, this, &CDlgTransfer::OnTransfer);
  connect(m_Cancel, &QPushButton::clicked, this, &CDlgTransfer::OnCancel);
  connect(m_All, &QRadioButton::clicked, this, &CDlgTransfer::OnSelectAll);
  connect(m_Partial, &QRadioButton::clicked, this, &CDlgTransfer::OnSelectPartial);
  connect(m_Resources, &QComboBox::currentIndexChanged, this, &CDlgTransfer::OnSelChangeResource);
  connect(m_Resources, &app::CResourceCombo::DroppingDown, this, &CDlgTransfer::OnDropdownResource);

  // The dialog's initialisation.
  m_All->setChecked(true);
  OnSelectAll();
  m_Start->SetIntRange(m_Lowest, m_Highest);
  m_End->SetIntRange(m_Lowest, m_Highest);
  m_Start->SetInt(m_Lowest);
  m_End->SetInt(m_Highest);
  m_Progress->setRange(0, 1);
  m_Progress->setValue(0);
  m_Progress->setTextVisible(false);
  ShowIdle();
  OnDropdownResource();

  // The word-wrapped text is taller the narrower the dialog: the smallest
  // size leaves it the height it needs at the smallest width.
  ensurePolished();
  layout->activate();
  const int width = layout->minimumSize().width();
  setMinimumSize(width, std::max(layout->minimumSize().height(), layout->totalHeightForWidth(width)));
}

void CDlgTransfer::ShowIdle() { m_Cancel->setText(tr("&Close")); }

void CDlgTransfer::Refuse(const QString& reason) {
  m_Progress->setValue(m_Progress->minimum());
  m_Status->Show(nullptr, reason);
  app::Prompt().Beep();
}

CDlgTransfer::~CDlgTransfer() {
  // Before the windows its calls would touch go.
  delete m_Runner;
}

void CDlgTransfer::OnDropdownResource() {
  // The running transfer's worker uses the resource manager; the list keeps
  // what it found until the transfer has ended.
  if (IsBusy()) return;
  std::vector<std::u16string> names;
  {
    app::CWaitCursor wait;
    names = app::FindInstrumentResources(m_App.GetDocument().ResourceManager());
  }
  const QSignalBlocker block(m_Resources);
  m_Resources->clear();
  for (const std::u16string& name : names) m_Resources->addItem(app::ToQString(name));
  const CAppOptions& options = m_App.Options();
  const bool upload = m_Direction == ETransferDirection::kUpload;
  const std::u16string& stored = upload ? options.IoResource_Up : options.IoResource_Dn;
  int chosen = app::FindResourceByPrefix(names, stored);
  // A direction not used yet (or whose resource went): the one the other
  // direction used, as it is the same instrument as a rule (make run aliases
  // one), rather than none, so Enter transfers at once.
  if (chosen < 0) chosen = app::FindResourceByPrefix(names, upload ? options.IoResource_Dn : options.IoResource_Up);
  m_Resources->setCurrentIndex(chosen);
  // Why Transfer is off, in view at once rather than once the list is opened.
  m_ResourceReasonShown = chosen < 0;
  if (chosen < 0) {
    const std::u16string problem = names.empty() ? app::ResourceSearchProblem() : std::u16string();
    m_Status->Show(
        nullptr,
        !names.empty()
            ? tr("%1, used last, was not found: choose a VISA I/O resource from the list.").arg(app::ToQString(stored))
        : !problem.empty() ? app::ToQString(problem)
                           : tr("No instrument was found. Switch it on, connect it and open the list "
                                "again."));
  }
  OnSelChangeResource();
}

void CDlgTransfer::OnSelChangeResource() {
  const bool chosen = m_Resources->currentIndex() >= 0;
  m_Transfer->setEnabled(!IsBusy() && chosen);
  if (chosen && m_ResourceReasonShown) {
    m_Status->Clear();
    m_ResourceReasonShown = false;
  }
}

bool CDlgTransfer::IsBusy() const { return m_Runner->IsRunning(); }

void CDlgTransfer::OnSelectAll() {
  m_Start->setEnabled(false);
  m_End->setEnabled(false);
}

void CDlgTransfer::OnSelectPartial() {
  m_Start->setEnabled(true);
  m_End->setEnabled(true);
}

void CDlgTransfer::OnTransfer() {
  if (IsBusy()) return;
  if (!app::ValidateValueEdits(this)) {
    // The field has the focus and has beeped; say why here, as the dialog
    // has no status bar.
    const QList<app::CValueEdit*> refused = app::FieldsOutOfRange(this);
    m_Progress->setValue(m_Progress->minimum());
    m_Status->Show(refused.isEmpty() ? nullptr : refused.front(),
                  refused.isEmpty() ? QString() : refused.front()->RefusalText());
    return;
  }
  int first = m_Lowest;
  int last = m_Highest;
  if (m_Partial->isChecked()) {
    first = m_Start->GetInt();
    last = m_End->GetInt();
  }
  if (m_Resources->currentIndex() < 0) {
    Refuse(tr("Choose a VISA I/O resource first."));
    return;
  }
  if (first > last) {
    Refuse(tr("Start %1 is after End %2.").arg(first).arg(last));
    return;
  }
  m_Status->Clear();
  m_Progress->setRange(0, last - first + 1);
  m_Progress->setValue(0);

  const std::u16string resource = app::FromQString(m_Resources->currentText());
  if (m_Direction == ETransferDirection::kUpload)
    m_App.Options().IoResource_Up = resource;
  else
    m_App.Options().IoResource_Dn = resource;

  // The worker gets its own copy of the memories; what it reads comes back
  // to the document here, on the window thread, memory by memory.
  CCobbetDoc& doc = m_App.GetDocument();
  auto memories = std::make_shared<CStoreMemContainer>();
  doc.MemoryData().Memories().CopyTo(*memories);
  IResourceManager* manager = doc.ResourceManager();
  const ETransferDirection direction = m_Direction;
  m_Runner->Start(
      [this, &doc, memories, manager, resource, direction, first, last](const app::CTransferControl& control) {
        CTransferCallbacks callbacks;
        callbacks.Committed = [&doc, &control](int memory, const STOREMEM& record) {
          control.ToWindow([&doc, memory, record] {
            if (STOREMEM* target = doc.Memory(memory)) *target = record;
            doc.SetModifiedFlag(true);
          });
        };
        callbacks.Progress = [this, &control](int done) {
          control.ToWindow([this, done] {
            m_Progress->setValue(done);
            emit MemoryTransferred(done);
          });
        };
        CMemoryTransfer transfer(manager, resource, direction);
        const TRANSFERRESULT result = transfer.Run(*memories, first, last, control.CancelFlag(), callbacks);
        return app::CTransferControl::Call([this, result] { OnTransferEnded(result); });
      });
  m_Transfer->setEnabled(false);
  m_Cancel->setText(tr("&Cancel"));
}

void CDlgTransfer::OnTransferEnded(const TRANSFERRESULT& result) {
  // The form shows what was read, however the download ended.
  if (m_Direction == ETransferDirection::kDownload) {
    if (auto* frame = m_App.GetRightView()) frame->OnInitialUpdate();
  }
  const app::EPromptIcon icon =
      result.Outcome == ETransferOutcome::kCompleted || result.Outcome == ETransferOutcome::kAborted
          ? app::EPromptIcon::Information
          : app::EPromptIcon::Error;
  ShowIdle();
  app::Prompt().Message(result.Message, app::EPromptButtons::Ok, icon);
  OnSelChangeResource();
  emit TransferEnded();
}

void CDlgTransfer::OnCancel() {
  if (IsBusy()) {
    m_Runner->Cancel();
    return;
  }
  app::CValidateDialog::reject();
}

void CDlgTransfer::reject() { OnCancel(); }

}  // namespace vek::cobbet
