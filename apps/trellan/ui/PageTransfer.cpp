/*
 * Uploads the current program or all programs to one instrument channel and shows the progress.
 * OnUpload collects the choices and starts a job on the runner's worker; the job touches no widget
 * itself but sends its progress to the window's thread, and OnUploadFinished sets the buttons back
 * and reports the outcome. SetProgramNumber changes only the number and the choices, so
 * RefreshFromDocument has to follow for the statistic and the Upload button. The channel list is
 * read from the instrument when the page is shown, not when it is built.
 */
#include "PageTransfer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "appcommon/LocaleInfo.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"
#include "appwidgets/QtTransferRunner.h"
#include "appwidgets/WaitCursor.h"
#include "trellan/TransferTexts.h"
#include "trellan/TrellanDoc.h"

namespace vek::trellan {

CPageTransfer::CPageTransfer(CTrellanDoc* doc, QWidget* parent)
    : app::CValidatePropPage(tr("Transfer"), parent),
      m_Channel(new QComboBox(this)),
      m_Info(new QLabel(tr("program info here"), this)),
      m_Upload(new QPushButton(tr("&Upload"), this)),
      m_Abort(new QPushButton(tr("&Abort"), this)),
      m_StepPart(new QCheckBox(tr("&Step Part"), this)),
      m_ProgramPart(new QCheckBox(tr("&Program Part"), this)),
      m_Current(new QRadioButton(tr("Program# here"), this)),
      m_All(new QRadioButton(tr("All Programs"), this)),
      m_Progress(new QProgressBar(this)),
      m_ProgressText(new QLabel(tr("Transfer progression info will be shown here"), this)),
      m_Doc(doc),
      m_Runner(new app::CQtTransferRunner(doc, this)) {
  // The names tests find the controls by.
  m_Progress->setObjectName(QStringLiteral("Progress"));
  m_Channel->setObjectName(QStringLiteral("ChannelList"));
  m_Info->setObjectName(QStringLiteral("ProgramInfo"));
  m_Upload->setObjectName(QStringLiteral("UploadButton"));
  m_Abort->setObjectName(QStringLiteral("AbortButton"));
  m_ProgramPart->setObjectName(QStringLiteral("ProgramPart"));
  m_StepPart->setObjectName(QStringLiteral("StepPart"));
  m_Current->setObjectName(QStringLiteral("CurrentProgram"));
  m_All->setObjectName(QStringLiteral("AllPrograms"));
  m_ProgressText->setObjectName(QStringLiteral("ProgressText"));
  auto* infoGroup = new QGroupBox(tr("Program Information"), this);
  auto* infoLayout = new QVBoxLayout(infoGroup);
  m_Info->setParent(infoGroup);
  m_Info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoLayout->addWidget(m_Info);

  auto* uploadGroup = new QGroupBox(tr("Upload To Instrument"), this);
  auto* uploadLayout = new QGridLayout(uploadGroup);
  auto* channelLabel = new QLabel(tr("Input Channel Name"), uploadGroup);
  channelLabel->setBuddy(m_Channel);
  for (QWidget* w : std::initializer_list<QWidget*>{m_Channel, m_ProgramPart, m_StepPart, m_Current, m_All})
    w->setParent(uploadGroup);
  // Gives the box a usable width while the list is still empty.
  m_Channel->setMinimumContentsLength(8);
  uploadLayout->addWidget(channelLabel, 0, 0);
  uploadLayout->addWidget(m_Channel, 0, 1);
  uploadLayout->addWidget(m_ProgramPart, 1, 0);
  uploadLayout->addWidget(m_Current, 1, 1);
  uploadLayout->addWidget(m_StepPart, 2, 0);
  uploadLayout->addWidget(m_All, 2, 1);
  uploadLayout->setColumnStretch(2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_Upload);
  buttons->addWidget(m_Abort);
  buttons->addStretch(1);

  // An empty bar. A range of 0 to 0 would make Qt show a moving busy indicator instead.
  m_Progress->setRange(0, 1);
  m_Progress->setValue(0);
  m_Progress->setTextVisible(false);
  m_Abort->setEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(infoGroup);
  layout->addWidget(uploadGroup);
  layout->addLayout(buttons);
  layout->addWidget(m_Progress);
  layout->addWidget(m_ProgressText);
  layout->addStretch(1);

  connect(m_Upload, &QPushButton::clicked, this, &CPageTransfer::OnUpload);
  connect(m_Abort, &QPushButton::clicked, this, &CPageTransfer::OnAbort);
  // clicked reports the user's action only, so the setChecked calls in SetProgramNumber and in the
  // two handlers do not run the handlers again.
  connect(m_ProgramPart, &QCheckBox::clicked, this, &CPageTransfer::OnProgramPart);
  connect(m_StepPart, &QCheckBox::clicked, this, &CPageTransfer::OnStepPart);
  UpdateUploadButton();
}

CPageTransfer::~CPageTransfer() {
  // The upload stops after its step in progress; what it posts to this page
  // afterwards is dropped with the runner, before the page's windows go.
  m_Runner->CancelAndWait();
  // Left to its parent, the runner would go together with the page's other children. Deleting it
  // here also takes it off the parent's list, so it is not deleted twice.
  delete m_Runner;
}

bool CPageTransfer::IsRunning() const { return m_Runner->IsRunning(); }

bool CPageTransfer::AbortRequested() const { return m_Runner->CancelRequested(); }

// A positive number goes back to the single program with both parts chosen, even if All Programs
// was selected before. Zero or less is only stored; CurrentProgramRecord then gives null and the
// next UpdateUploadButton disables the upload.
void CPageTransfer::SetProgramNumber(int number) {
  m_ProgramNumber = number;
  if (number > 0) {
    m_Current->setText(app::ToQString(ProgramOnlyText(number)));
    m_Current->setChecked(true);
    m_ProgramPart->setChecked(true);
    m_StepPart->setChecked(true);
  }
}

// Null without a document or a positive number, so callers test the result before use.
const CProgram* CPageTransfer::CurrentProgramRecord() const {
  return m_Doc && m_ProgramNumber > 0 ? m_Doc->GetProgram(m_ProgramNumber) : nullptr;
}

// Without a program record the statistic keeps its last text, and only the button is updated.
void CPageTransfer::RefreshFromDocument() {
  if (const CProgram* program = CurrentProgramRecord())
    m_Info->setText(app::ToQString(FormatProgramInfo(ComputeProgramInfo(*program), app::CLocaleInfo())));
  UpdateUploadButton();
}

// The test looks at the current program alone, whichever radio button is chosen: it must exist and
// have at least one step.
void CPageTransfer::UpdateUploadButton() {
  const CProgram* program = CurrentProgramRecord();
  m_Upload->setEnabled(!IsRunning() && program && program->Steps.GetCount() > 0);
}

void CPageTransfer::OnSetActive() { RefreshFromDocument(); }

// Only asks the upload to stop and does not wait, so the page change is not held up; the outcome
// still arrives through OnUploadFinished.
bool CPageTransfer::OnKillActive() {
  m_Runner->Cancel();
  return true;
}

void CPageTransfer::showEvent(QShowEvent* event) {
  app::CValidatePropPage::showEvent(event);
  // Asked again while the last read found nothing (the instrument was off)
  // or the preferences name another instrument since.
  if (m_Doc && !IsRunning() &&
      (m_Channel->count() == 0 || m_ChannelsResource != m_Doc->Options().IoResource))
    FillChannelList();
}

// The channels of the instrument the options name; an instrument that does
// not answer leaves the list empty. The chosen channel stays chosen when the
// instrument still has it.
void CPageTransfer::FillChannelList() {
  if (!m_Doc) return;
  // Noted before the read, whether or not the instrument answers. After a failed read it is the
  // empty list that makes showEvent ask again.
  m_ChannelsResource = m_Doc->Options().IoResource;
  const QString chosen = m_Channel->currentText();
  std::vector<std::u16string> names;
  {
    app::CWaitCursor wait;
    names = ListInputChannels(m_Doc->Options().IoResource, m_Factory);
  }
  m_Channel->clear();
  for (const std::u16string& name : names) m_Channel->addItem(app::ToQString(name));
  const int kept = m_Channel->findText(chosen);
  // With "CH2" chosen, the names CH1 and CH2 keep index 1; CH1 alone falls back to index 0; no
  // names give -1, which OnUpload takes as no channel.
  m_Channel->setCurrentIndex(kept >= 0 ? kept : names.empty() ? -1 : 0);
}

// Together with OnStepPart this keeps the rule that the step part is not chosen without the
// program part. Clearing Program Part clears Step Part, and setting Step Part sets Program Part;
// Program Part alone is allowed.
void CPageTransfer::OnProgramPart() {
  if (!m_ProgramPart->isChecked()) m_StepPart->setChecked(false);
}

void CPageTransfer::OnStepPart() {
  if (m_StepPart->isChecked()) m_ProgramPart->setChecked(true);
}

void CPageTransfer::OnUpload() {
  if (IsRunning() || !m_Doc) return;
  UPLOADREQUEST request;
  request.ProgramPart = m_ProgramPart->isChecked();
  request.StepPart = m_StepPart->isChecked();
  if (!request.ProgramPart && !request.StepPart) return;
  if (m_Channel->currentIndex() < 0) FillChannelList();  // the instrument may be on now
  // Tested again because the new read may have found nothing either. The refusal is put into an
  // UPLOADRESULT so that its text comes from the same function as a finished run's status.
  if (m_Channel->currentIndex() < 0) {
    UPLOADRESULT refused;
    refused.End = EUploadEnd::kNoChannel;
    app::Prompt().Message(UploadStatusText(refused), app::EPromptButtons::Ok, app::EPromptIcon::Warning);
    return;
  }
  // The choices are taken once, here. The job holds its own copy of the request, so later changes
  // to the controls or preferences do not reach a running upload.
  request.Resource = m_Doc->Options().IoResource;
  request.Channel = app::FromQString(m_Channel->currentText());
  request.AllPrograms = m_All->isChecked();
  request.Program = m_ProgramNumber;

  m_Progress->setRange(0, 1);
  m_Progress->setValue(0);
  m_ProgressText->clear();  // the last run's outcome is no longer news

  // The programs are copied here, on the window's thread; the worker sees
  // only its copy and hands what it reports to the page's thread.
  auto upload = std::make_shared<CProgramUpload>(m_Doc->Data().Programs(), m_Factory);
  // The shared pointer keeps the program copy alive after OnUpload returns. The page pointer stays
  // valid because the destructor waits for the worker. The callbacks hold control by reference, so
  // they must not be kept beyond this job.
  const bool started = m_Runner->Start([this, upload, request](const app::CTransferControl& control) {
    CUploadProgress progress;
    progress.Program = [this, &control](int number) {
      // The inner function captures the number by value, since it runs later on the other thread.
      control.ToWindow([this, number] { m_ProgressText->setText(app::ToQString(TransferringText(number))); });
    };
    progress.Range = [this, &control](int steps) {
      control.ToWindow([this, steps] {
        // Twelve steps give 0 to 12; no steps give 0 to 1, which avoids the busy indicator.
        m_Progress->setRange(0, std::max(steps, 1));
        m_Progress->setValue(0);
      });
    };
    progress.Step = [this, &control](int step) { control.ToWindow([this, step] { m_Progress->setValue(step); }); };
    const UPLOADRESULT result = upload->Run(request, progress, control.CancelFlag());
    // The outcome is returned as a call, with its own copy of the result, instead of running
    // OnUploadFinished on the worker.
    return app::CTransferControl::Call([this, result] { OnUploadFinished(result); });
  });
  // If the runner refuses, both buttons keep their state, as no OnUploadFinished would come to set
  // them back.
  if (!started) return;
  m_Upload->setEnabled(false);
  m_Abort->setEnabled(true);
}

// The Abort button stays enabled until OnUploadFinished, as the step in progress still has to end.
void CPageTransfer::OnAbort() { m_Runner->Cancel(); }

void CPageTransfer::OnUploadFinished(const UPLOADRESULT& result) {
  m_Abort->setEnabled(false);
  // This asks IsRunning, so the runner must no longer count as running when it delivers the
  // outcome, or Upload would stay disabled.
  UpdateUploadButton();
  m_ProgressText->setText(app::ToQString(UploadStatusText(result)));
  // Any end other than completed or aborted is shown as an error.
  const app::EPromptIcon icon = result.End == EUploadEnd::kCompleted ? app::EPromptIcon::Information
                                : result.End == EUploadEnd::kAborted ? app::EPromptIcon::Warning
                                                                     : app::EPromptIcon::Error;
  app::Prompt().Message(UploadMessageText(result), app::EPromptButtons::Ok, icon);
}

}  // namespace vek::trellan
