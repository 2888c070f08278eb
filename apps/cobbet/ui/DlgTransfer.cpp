#include "DlgTransfer.h"

#include <QApplication>
#include <QComboBox>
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
#include "appwidgets/QtText.h"
#include "appwidgets/ValueEdit.h"
#include "cobbet/CobbetMessages.h"
#include "com/bstr.h"
#include "com/variant.h"

namespace vek::cobbet {
namespace {

// The resources the manager finds for "?*::INSTR"; none when it fails.
QStringList FindResources(IResourceManager* manager) {
  QStringList names;
  if (!manager) return names;
  SAFEARRAY* list = nullptr;
  if (FAILED(manager->FindRsrc(com::Bstr(u"?*::INSTR"), &list)) || !list) return names;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(list, 1, &low);
  SafeArrayGetUBound(list, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    com::Bstr item;
    if (SUCCEEDED(SafeArrayGetElement(list, &i, item.GetAddressOf()))) names << app::ToQString(item.View());
  }
  SafeArrayDestroy(list);
  return names;
}

}  // namespace

CDlgTransfer::CDlgTransfer(ETransferDirection direction, CCobbetApp& app, QWidget* parent)
    : app::CValidateDialog(parent),
      m_Direction(direction),
      m_App(app),
      m_Cancel(new QPushButton(tr("&Cancel"), this)),
      m_Progress(new QProgressBar(this)),
      m_End(new app::CValueEdit(this)),
      m_Start(new app::CValueEdit(this)),
      m_Resources(new QComboBox(this)),
      m_Transfer(new QPushButton(this)),
      m_All(new QRadioButton(tr("&All"), this)),
      m_Partial(new QRadioButton(tr("&Partial"), this)) {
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

  layout->addWidget(new QLabel(tr("VISA I/O Resource"), this));
  m_Resources->setEditable(false);
  m_Resources->setMinimumContentsLength(28);
  layout->addWidget(m_Resources);

  auto* options = new QGroupBox(tr("Transfer Options"), this);
  auto* grid = new QGridLayout(options);
  grid->addWidget(m_All, 0, 0);
  grid->addWidget(m_Partial, 1, 0);
  grid->addWidget(new QLabel(tr("Start Memory#"), options), 0, 1);
  grid->addWidget(m_Start, 0, 2);
  grid->addWidget(new QLabel(tr("End Memory#"), options), 1, 1);
  grid->addWidget(m_End, 1, 2);
  layout->addWidget(options);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_Progress, 1);
  buttons->addWidget(m_Transfer);
  buttons->addWidget(m_Cancel);
  layout->addLayout(buttons);

  connect(m_Transfer, &QPushButton::clicked, this, &CDlgTransfer::OnTransfer);
  connect(m_Cancel, &QPushButton::clicked, this, &CDlgTransfer::OnCancel);
  connect(m_All, &QRadioButton::clicked, this, &CDlgTransfer::OnSelectAll);
  connect(m_Partial, &QRadioButton::clicked, this, &CDlgTransfer::OnSelectPartial);
  connect(m_Resources, &QComboBox::currentIndexChanged, this, &CDlgTransfer::OnSelChangeResource);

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
  OnDropdownResource();
}

void CDlgTransfer::OnDropdownResource() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QStringList names = FindResources(m_App.GetDocument().ResourceManager());
  names.sort(Qt::CaseInsensitive);
  m_Resources->blockSignals(true);
  m_Resources->clear();
  m_Resources->addItems(names);
  // The stored resource: the first item that begins with it, case ignored.
  const QString stored = app::ToQString(m_Direction == ETransferDirection::kUpload ? m_App.Options().IoResource_Up
                                                                                  : m_App.Options().IoResource_Dn);
  int selected = -1;
  for (int i = 0; i < m_Resources->count() && selected < 0; ++i)
    if (!stored.isEmpty() && m_Resources->itemText(i).startsWith(stored, Qt::CaseInsensitive)) selected = i;
  m_Resources->setCurrentIndex(selected);
  m_Resources->blockSignals(false);
  QApplication::restoreOverrideCursor();
  OnSelChangeResource();
}

void CDlgTransfer::OnSelChangeResource() { m_Transfer->setEnabled(m_Resources->currentIndex() >= 0); }

void CDlgTransfer::OnSelectAll() {
  m_Start->setEnabled(false);
  m_End->setEnabled(false);
}

void CDlgTransfer::OnSelectPartial() {
  m_Start->setEnabled(true);
  m_End->setEnabled(true);
}

void CDlgTransfer::OnTransfer() {
  if (m_Busy) return;
  if (!app::ValidateValueEdits(this)) return;
  int first = m_Lowest;
  int last = m_Highest;
  if (m_Partial->isChecked()) {
    first = m_Start->GetInt();
    last = m_End->GetInt();
  }
  if (first > last || m_Resources->currentIndex() < 0) {
    app::Prompt().Beep();
    return;
  }
  m_Progress->setRange(0, last - first + 1);
  m_Progress->setValue(0);
  m_Busy = true;
  m_Transfer->setEnabled(false);

  const std::u16string resource = app::FromQString(m_Resources->currentText());
  if (m_Direction == ETransferDirection::kUpload)
    m_App.Options().IoResource_Up = resource;
  else
    m_App.Options().IoResource_Dn = resource;

  CCobbetDoc& doc = m_App.GetDocument();
  TRANSFERCALLBACKS callbacks;
  callbacks.Committed = [&doc](int) { doc.SetModifiedFlag(true); };
  callbacks.Progress = [this](int done) {
    m_Progress->setValue(done);
    QApplication::processEvents();
    emit MemoryTransferred(done);
  };
  CMemoryTransfer transfer(doc.ResourceManager(), resource, m_Direction);
  const TRANSFERRESULT result = transfer.Run(doc.MemoryData().Memories(), first, last, m_Busy, callbacks);

  // The form shows what was read, however the download ended.
  if (m_Direction == ETransferDirection::kDownload) {
    if (auto* frame = m_App.GetRightView()) frame->OnInitialUpdate();
  }
  const app::EPromptIcon icon =
      result.Outcome == ETransferOutcome::kCompleted || result.Outcome == ETransferOutcome::kAborted
          ? app::EPromptIcon::Information
          : app::EPromptIcon::Error;
  app::Prompt().Message(result.Message, app::EPromptButtons::Ok, icon);
  m_Busy = false;
  OnSelChangeResource();
}

void CDlgTransfer::OnCancel() {
  if (m_Busy) {
    m_Busy = false;
    return;
  }
  app::CValidateDialog::reject();
}

void CDlgTransfer::reject() { OnCancel(); }

}  // namespace vek::cobbet
