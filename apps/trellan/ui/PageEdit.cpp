#include "PageEdit.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QTableView>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "MainFrame.h"
#include "SheetEditStep.h"
#include "StepListModel.h"
#include "TrellanApp.h"
#include "appwidgets/ComboDisabled.h"
#include "appwidgets/QtText.h"
#include "appwidgets/StatusReason.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/EditRules.h"
#include "trellan/MemoText.h"
#include "trellan/ModelTraits.h"

namespace vek::trellan {
namespace {

QString StepLimitReason() {
  return QStringLiteral("Steps: programs 1 to 10 share at most %1 steps").arg(kNspStepBudget);
}

QLabel* FieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

namespace {

// Why a memo text cannot stand, with `allowed` characters at most; empty
// when it can.
QString MemoRefusal(const QString& text, qsizetype allowed) {
  // The first character the memo cannot hold says which rule it breaks.
  for (QChar c : text) {
    if (IsMemoCharacter(c.unicode())) continue;
    if (c.unicode() < 32 || c.unicode() == 127) return QStringLiteral("Memo: no line breaks or tabs");
    if (c.unicode() > 127) return QStringLiteral("Memo: plain ASCII characters only");
    return QStringLiteral("Memo: no \" or ;");
  }
  if (text.size() > allowed) return QStringLiteral("Memo: at most %1 characters").arg(kMaxMemoLength);
  return {};
}

}  // namespace

// Refuses a change that adds characters a key could not type, or that makes
// the memo longer than it may be; the allowance is 11 characters, or the
// length of a longer memo read from a file until an edit shortens it.
class CMemoValidator : public QValidator {
 public:
  using QValidator::QValidator;

  void Allow(qsizetype length) { m_Allowed = std::max<qsizetype>(length, kMaxMemoLength); }
  // Why the last refused change was refused.
  const QString& LastRefusal() const { return m_LastRefusal; }

  State validate(QString& text, int&) const override {
    m_LastRefusal = MemoRefusal(text, m_Allowed);
    if (!m_LastRefusal.isEmpty()) return Invalid;
    m_Allowed = std::max<qsizetype>(text.size(), kMaxMemoLength);
    return Acceptable;
  }

 private:
  mutable qsizetype m_Allowed = kMaxMemoLength;
  mutable QString m_LastRefusal;
};

CMemoTextbox::CMemoTextbox(QWidget* parent) : QLineEdit(parent), m_Validator(new CMemoValidator(this)) {
  setValidator(m_Validator);
  connect(this, &QLineEdit::inputRejected, this, &CMemoTextbox::OnInputRejected);
  // A refusal's reason goes with the next change that leaves a memo that
  // can be stored.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (RefusalText().isEmpty()) app::ClearStatusReasonWithin(this);
  });
}

void CMemoTextbox::ShowMemo(const QString& memo) {
  m_Validator->Allow(memo.size());
  m_Showing = true;
  setText(memo);
  m_Showing = false;
}

int CMemoTextbox::WidthForFullMemo() const {
  // Eleven of the widest character a memo may hold, so no memo scrolls.
  const QFontMetrics metrics = fontMetrics();
  int widest = 0;
  for (char16_t c = 32; c < 127; ++c)
    if (IsMemoCharacter(c)) widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
  const QSize text(widest * static_cast<int>(kMaxMemoLength), metrics.height());
  // The line edit's own margins (two pixels a side and the cursor), then the
  // style's frame around them.
  const QMargins margins = textMargins();
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QSize contents(text.width() + 2 * 2 + 1 + margins.left() + margins.right(), text.height());
  return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this).width();
}

QString CMemoTextbox::RefusalText() const { return MemoRefusal(text(), kMaxMemoLength); }

void CMemoTextbox::OnInputRejected() {
  if (m_Showing) return;  // a memo read from a file is shown whole, judged on saving
  // A paste or a key past the 11th character.
  app::Prompt().Beep();
  app::ShowStatusReason(this, m_Validator->LastRefusal());
}

void CMemoTextbox::FocusAndSelect() {
  setFocus(Qt::OtherFocusReason);
  selectAll();
}

void CMemoTextbox::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool control = event->modifiers() & Qt::ControlModifier;
  // X11 gives Delete the text "\x7f": it edits like any other line edit's.
  if (!control && !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127 &&
      !IsMemoCharacter(text.toUcs4().value(0))) {
    // Refused with its reason, never dropped without a word.
    event->accept();
    app::Prompt().Beep();
    app::ShowStatusReason(this, MemoRefusal(text, kMaxMemoLength));
    return;
  }
  QLineEdit::keyPressEvent(event);
}

CPageEdit::CPageEdit(CTrellanApp& app, QWidget* parent)
    : app::CValidatePropPage(tr("Edit"), parent), m_App(app) {
  auto* group = new QGroupBox(tr("Program Part"), this);
  m_Memo = new CMemoTextbox(group);
  m_Mode = new app::CComboDisabled(group);
  m_CRange = new app::CComboDisabled(group);
  m_VRange = new app::CComboDisabled(group);
  for (app::CComboDisabled* range : {m_CRange, m_VRange})
    range->addItems({QStringLiteral("LOW"), QStringLiteral("MEDium"), QStringLiteral("HIGH")});
  m_LastInput = new QComboBox(group);
  m_LastInput->addItems({QStringLiteral("OFF"), QStringLiteral("ON")});
  m_LastValue = new app::CValueEdit(group);
  m_Unit = new QLabel(QStringLiteral("[unit]"), group);
  m_Loop = new app::CValueEdit(group);
  m_Chain = new app::CValueEdit(group);
  m_TimeSlice = new app::CValueEdit(group);
  m_EndAddress = new app::CValueEdit(group);

  auto* grid = new QGridLayout(group);
  // Two columns of labelled fields; the unit follows Last Value.
  const struct {
    QString Text;
    QWidget* Field;
    int Row, Column;
  } fields[] = {
      {tr("Memo"), m_Memo, 0, 0},
      {tr("Mode"), m_Mode, 0, 3},
      {tr("C-Range"), m_CRange, 1, 0},
      {tr("V-Range"), m_VRange, 1, 3},
      {tr("Last Input"), m_LastInput, 2, 0},
      {tr("Last Value"), m_LastValue, 2, 3},
      {tr("Loop"), m_Loop, 3, 0},
      {tr("Chain"), m_Chain, 3, 3},
      {tr("FSP Time Slice [ms]"), m_TimeSlice, 4, 0},
      {tr("E&nd Address"), m_EndAddress, 4, 3},
  };
  for (const auto& field : fields) {
    grid->addWidget(FieldLabel(field.Text, field.Field, group), field.Row, field.Column);
    grid->addWidget(field.Field, field.Row, field.Column + 1);
  }
  grid->addWidget(m_Unit, 2, 5);
  // Tighter than the style's defaults: at the smallest window the two
  // columns, the memo's eleven widest characters among them, fit side by
  // side.
  grid->setContentsMargins(4, grid->contentsMargins().top(), 4, grid->contentsMargins().bottom());
  grid->setHorizontalSpacing(4);
  grid->setColumnMinimumWidth(2, 4);
  m_Memo->setMinimumWidth(m_Memo->WidthForFullMemo());
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);

  m_Insert = new QPushButton(tr("&Insert"), this);
  // Alt+E is the Edit menu's.
  m_Edit = new QPushButton(tr("Edi&t..."), this);
  m_Delete = new QPushButton(tr("&Delete"), this);
  m_List = new QTableView(this);
  m_Model = new CStepListModel(this);
  m_List->setModel(m_Model);
  m_List->setItemDelegate(new CStepItemDelegate(m_List));
  m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_List->setSortingEnabled(false);
  // Step numbers, values and ON/off need no text shaping, the larger part of
  // painting a cell's text. Only the strategy is set: family and size stay
  // inherited.
  QFont listFont;
  listFont.setStyleStrategy(QFont::PreferNoShaping);
  m_List->setFont(listFont);
  m_List->verticalHeader()->hide();
  m_List->verticalHeader()->setDefaultSectionSize(m_List->fontMetrics().height() + 6);
  m_List->horizontalHeader()->setSectionsClickable(false);
  m_List->horizontalHeader()->setHighlightSections(false);
  m_List->horizontalHeader()->setStretchLastSection(true);
  m_List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_List->horizontalHeader()->setTextElideMode(Qt::ElideRight);
  // Opaque, so that the scroll bar showing or going (a paste, a delete)
  // repaints the list alone, not every window behind it as well.
  m_List->setAutoFillBackground(true);
  m_List->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Tab leaves the list for the next control, as from any other; the arrow
  // keys move within it.
  m_List->setTabKeyNavigation(false);
  m_List->installEventFilter(this);
  m_List->viewport()->installEventFilter(this);
  // At least as wide as the header's title in the font it is shown in.
  QHeaderView* header = m_List->horizontalHeader();
  const int headerMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  for (int c = 0; c < kColCount; ++c) {
    const QString title = m_Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    m_List->setColumnWidth(
        c, std::max(StepColumn(c).Width, header->fontMetrics().horizontalAdvance(title) + 2 * headerMargin + 2));
  }

  // The names tests find the controls by.
  m_Memo->setObjectName(QStringLiteral("Memo"));
  m_Mode->setObjectName(QStringLiteral("Mode"));
  m_CRange->setObjectName(QStringLiteral("CRange"));
  m_VRange->setObjectName(QStringLiteral("VRange"));
  m_LastInput->setObjectName(QStringLiteral("LastInput"));
  m_LastValue->setObjectName(QStringLiteral("LastValue"));
  m_Unit->setObjectName(QStringLiteral("UnitLabel"));
  m_Loop->setObjectName(QStringLiteral("Loop"));
  m_Chain->setObjectName(QStringLiteral("Chain"));
  m_TimeSlice->setObjectName(QStringLiteral("TimeSlice"));
  m_EndAddress->setObjectName(QStringLiteral("EndAddress"));
  m_Insert->setObjectName(QStringLiteral("InsertButton"));
  m_Edit->setObjectName(QStringLiteral("EditButton"));
  m_Delete->setObjectName(QStringLiteral("DeleteButton"));
  m_List->setObjectName(QStringLiteral("StepList"));
  m_Model->setObjectName(QStringLiteral("StepModel"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QLabel(tr("Step Part"), this));
  buttons->addStretch(1);
  buttons->addWidget(m_Insert);
  buttons->addWidget(m_Edit);
  buttons->addWidget(m_Delete);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, layout->contentsMargins().top(), 4, layout->contentsMargins().bottom());
  layout->addWidget(group);
  layout->addLayout(buttons);
  layout->addWidget(m_List, 1);

  // MEDium is no voltage range of these loads.
  m_VRange->EnableItem(1, false);

  connect(m_Insert, &QPushButton::clicked, this, &CPageEdit::OnInsertStep);
  connect(m_Edit, &QPushButton::clicked, this, &CPageEdit::OnEditStep);
  connect(m_Delete, &QPushButton::clicked, this, &CPageEdit::OnDeleteSteps);
  connect(m_Mode, &app::CComboDisabled::SelChange, this, &CPageEdit::OnModeChange);
  connect(m_CRange, &app::CComboDisabled::SelChange, this, &CPageEdit::OnRangeChange);
  connect(m_VRange, &app::CComboDisabled::SelChange, this, &CPageEdit::OnRangeChange);
  connect(m_LastInput, qOverload<int>(&QComboBox::activated), this, &CPageEdit::OnFieldChange);
  connect(m_Memo, &QLineEdit::textEdited, this, &CPageEdit::OnFieldChange);
  for (app::CValueEdit* edit : {m_LastValue, m_Loop, m_Chain, m_TimeSlice, m_EndAddress})
    edit->SetModifiedHandler([this] { OnFieldChange(); });
  connect(m_List, &QTableView::doubleClicked, this, [this] { OnEditStep(); });
  connect(m_List->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) OnStepSelChange(current.row());
          });
  connect(m_List->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CPageEdit::CommandStatesChanged);
}

CPageEdit::~CPageEdit() = default;

void CPageEdit::DetachProgram() {
  m_Program = nullptr;
  m_Model->SetProgram(nullptr, 0);
}

void CPageEdit::RefreshFromDocument() {
  m_Refreshing = true;
  const CAppOptions& options = m_App.Options();
  const DWORD modelType = options.InstrLimits.ModelType;
  m_Program = m_App.GetDocument().GetProgram(m_ProgramNumber);
  setEnabled(m_Program != nullptr);
  if (!m_Program) {
    m_Model->SetProgram(nullptr, modelType);
    m_Refreshing = false;
    return;
  }
  const bool fast = m_Program->IsFast();
  m_Memo->ShowMemo(app::ToQString(m_Program->Memo));

  // Refilled only when the program's modes differ from the list's, so a
  // refresh does not repaint an unchanged list. A mode not in the list leaves
  // the first one chosen, as a refilled list does.
  QStringList modes;
  for (std::u16string_view mode : ModesForProgram(m_ProgramNumber)) modes << app::ToQString(mode);
  bool same = m_Mode->count() == modes.size();
  for (int i = 0; same && i < modes.size(); ++i) same = m_Mode->itemText(i) == modes[i];
  if (!same) {
    m_Mode->clear();
    m_Mode->addItems(modes);
  }
  if (m_Mode->SelectString(-1, app::ToQString(m_Program->Mode)) < 0) m_Mode->setCurrentIndex(0);

  m_VRange->setCurrentIndex(m_Program->Vrange <= 2 ? m_Program->Vrange : -1);
  m_CRange->setCurrentIndex(m_Program->Crange <= 2 ? m_Program->Crange : -1);
  const MODELTRAITS& model = ModelTraitsOf(static_cast<LONG>(modelType));
  m_VRange->setEnabled(model.ProgramRanges);
  m_CRange->setEnabled(model.ProgramRanges);
  m_LastInput->setCurrentIndex(m_Program->LastInput ? 1 : 0);

  m_Chain->SetIntRange(0, 10);
  m_Chain->SetInt(m_Program->Chain);
  m_Loop->SetIntRange(1, 9999);
  m_Loop->SetInt(m_Program->Loop);
  m_TimeSlice->SetUnitExponent(-3, nullptr);
  m_TimeSlice->SetFloatRange(options.GetMinTimeSlice(), options.GetMaxTimeSlice(), 6);
  m_TimeSlice->SetFloat(m_Program->TimeSlice);
  m_EndAddress->SetIntRange(1, model.FastEndAddressMax);
  m_EndAddress->SetInt(m_Program->EndAdrs);

  m_Model->SetProgram(m_Program, modelType);
  m_Chain->setEnabled(!fast);
  m_Insert->setEnabled(!fast);
  m_Delete->setEnabled(!fast);
  m_TimeSlice->setEnabled(fast);
  m_EndAddress->setEnabled(fast);

  OnModeChange();
  m_Refreshing = false;
  emit CommandStatesChanged();
}

QString CPageEdit::CurrentModeText() const { return m_Mode->GetSelectedText(); }

void CPageEdit::OnModeChange() {
  if (!m_Program) return;
  const std::u16string mode = app::FromQString(CurrentModeText());
  const VALUELIMITS limits =
      ProgramValueLimits(m_App.Options(), mode, m_Program->Vrange, m_Program->Crange);
  const std::u16string_view label = UnitLabelForMode(mode);
  if (label.empty())
    m_LastValue->SetUnitExponent(0, m_Unit);
  else
    m_LastValue->SetUnitExponent(0, m_Unit, label);
  m_LastValue->SetFloatRange(limits.Min, limits.Max, 4, true);
  m_LastValue->SetFloat(m_Program->LastValue);
  RefreshStepSheet();
  if (!m_Refreshing) MarkModified();
}

void CPageEdit::OnRangeChange() {
  if (!m_Program) return;
  if (m_VRange->currentIndex() >= 0) m_Program->Vrange = static_cast<std::uint8_t>(m_VRange->currentIndex());
  if (m_CRange->currentIndex() >= 0) m_Program->Crange = static_cast<std::uint8_t>(m_CRange->currentIndex());
  OnModeChange();
}

void CPageEdit::OnFieldChange() {
  if (!m_Refreshing) MarkModified();
}

void CPageEdit::MarkModified() { m_App.GetDocument().SetModifiedFlag(); }

void CPageEdit::RefuseStepCommand(const QString& reason) {
  app::Prompt().Beep();
  app::ShowStatusReason(this, reason);
}

void CPageEdit::RefreshStepSheet() {
  if (CSheetEditStep* sheet = m_App.StepSheet()) sheet->RefreshPages();
}

void CPageEdit::StepsChanged() {
  m_Model->StepsChanged();
  ClearStepRefusalWhenGone();
}

void CPageEdit::StepValuesChanged(int first, int last) {
  m_Model->StepValuesChanged(first, last);
  ClearStepRefusalWhenGone();
}

void CPageEdit::ClearStepRefusalWhenGone() {
  if (FirstStepOutsideLimits() < 0) app::ClearStatusReasonWithin(m_List);
}

bool CPageEdit::SaveAndValidate() {
  if (!m_Program) return true;
  if (!app::ValidateValueEdits(this)) return false;
  // Checked here as well as on each edit: a memo read from a file may be
  // longer than a memo may be, and is never cut without a word.
  if (const QString reason = m_Memo->RefusalText(); !reason.isEmpty()) {
    m_Memo->FocusAndSelect();
    app::ShowStatusReason(m_Memo, reason);
    return false;
  }
  m_Program->Memo = app::FromQString(m_Memo->text());
  if (m_Mode->currentIndex() >= 0) m_Program->Mode = app::FromQString(CurrentModeText());
  if (m_VRange->currentIndex() >= 0) m_Program->Vrange = static_cast<std::uint8_t>(m_VRange->currentIndex());
  if (m_CRange->currentIndex() >= 0) m_Program->Crange = static_cast<std::uint8_t>(m_CRange->currentIndex());
  m_Program->LastInput = m_LastInput->currentIndex() == 1 ? 1 : 0;
  // A disabled field keeps what the program holds.
  if (m_LastValue->isEnabled()) m_Program->LastValue = m_LastValue->GetFloat();
  if (m_Chain->isEnabled()) m_Program->Chain = static_cast<std::uint16_t>(m_Chain->GetInt());
  if (m_Loop->isEnabled()) m_Program->Loop = static_cast<std::uint16_t>(m_Loop->GetInt());
  if (m_TimeSlice->isEnabled()) m_Program->TimeSlice = m_TimeSlice->GetFloat();
  if (m_EndAddress->isEnabled()) m_Program->EndAdrs = static_cast<std::uint16_t>(m_EndAddress->GetInt());

  const int outside = FirstStepOutsideLimits();
  if (outside >= 0) {
    app::Prompt().Beep();
    app::ShowStatusReason(m_List, tr("Step %1: value outside %2").arg(outside + 1).arg(m_LastValue->RangeReason()));
    SelectOnly(outside);
    m_List->setFocus(Qt::OtherFocusReason);
    return false;
  }
  // Stored: whatever this page refused before stands no more.
  app::ClearStatusReasonWithin(this);
  return true;
}

int CPageEdit::FirstStepOutsideLimits() const {
  if (!m_Program) return -1;
  const VALUELIMITS limits =
      ProgramValueLimits(m_App.Options(), m_Program->Mode, m_Program->Vrange, m_Program->Crange);
  return FirstStepOutside(*m_Program, limits);
}

bool CPageEdit::HasStepOutside() const { return FirstStepOutsideLimits() >= 0; }

bool CPageEdit::ReportOutOfRange() {
  if (!m_Program) return false;
  const QList<app::CValueEdit*> fields = app::FieldsOutOfRange(this);
  const int outside = FirstStepOutsideLimits();
  if (fields.isEmpty() && outside < 0) return false;
  QStringList lines;
  for (app::CValueEdit* field : fields) lines << field->RefusalText();
  const QString stepLine = tr("Step %1: value outside %2").arg(outside + 1).arg(m_LastValue->RangeReason());
  if (outside >= 0) lines << stepLine;
  app::Prompt().Message(
      app::FromQString(tr("Program %1 holds values outside their limits; correct them before the "
                          "program can be left or saved:\n\n%2")
                           .arg(m_ProgramNumber)
                           .arg(lines.join(QLatin1Char('\n')))),
      app::EPromptButtons::Ok, app::EPromptIcon::Warning);
  if (!fields.isEmpty()) {
    fields.front()->FocusAndSelect();
    app::ShowStatusReason(this, fields.front()->RefusalText());
  } else {
    SelectOnly(outside);
    m_List->setFocus(Qt::OtherFocusReason);
    app::ShowStatusReason(m_List, stepLine);
  }
  return true;
}

bool CPageEdit::OnKillActive() {
  m_App.CloseStepSheet();
  return SaveAndValidate();
}

int CPageEdit::RowCount() const { return m_Model->rowCount(); }

std::vector<int> CPageEdit::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : m_List->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int CPageEdit::FirstSelectedRow() const {
  const std::vector<int> rows = SelectedRows();
  return rows.empty() ? -1 : rows.front();
}

void CPageEdit::SelectOnly(int row) {
  QItemSelectionModel* selection = m_List->selectionModel();
  if (row < 0 || row >= RowCount()) {
    selection->clearSelection();
    return;
  }
  const QModelIndex index = m_Model->index(row, 0);
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_List->scrollTo(index);
}

void CPageEdit::OnStepSelChange(int row) {
  CSheetEditStep* sheet = m_App.StepSheet();
  if (!sheet || !m_Program) return;
  STEPDATA* step = m_Program->Steps.GetAt(row);
  if (step == sheet->Step() && row + 1 == sheet->StepNumber()) return;  // already there
  if (!sheet->SettleChanges(true)) {
    // The user stays on the sheet's step: the selection goes back to it now,
    // and once more after the click that moved it has finished selecting.
    const int back = sheet->StepNumber() - 1;
    SelectOnly(back);
    QTimer::singleShot(0, this, [this, back] { SelectOnly(back); });
    return;
  }
  sheet->AttachStep(m_Program, step, row + 1);
}

void CPageEdit::StepRowsMoved() {
  if (CSheetEditStep* sheet = m_App.StepSheet()) sheet->FollowAttachedStep();
}

void CPageEdit::OnInsertStep() {
  if (!m_Program || m_Program->IsFast()) return;
  if (!m_Model->InsertStep(m_App.GetDocument().Data(), FirstSelectedRow())) {
    RefuseStepCommand(StepLimitReason());
    return;
  }
  StepRowsMoved();
  MarkModified();
  emit CommandStatesChanged();
}

void CPageEdit::OnDeleteSteps() {
  if (!m_Program || m_Program->IsFast()) return;
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // The sheet lets go of its step before any step is destroyed, its
  // pending change settled first.
  if (CSheetEditStep* sheet = m_App.StepSheet()) {
    if (!sheet->SettleChanges(true)) return;
    sheet->AttachStep(m_Program, nullptr, 0);
  }
  const int select = m_Model->DeleteSteps(rows);
  if (select < 0) return;
  SelectOnly(select);
  StepRowsMoved();
  MarkModified();
  emit CommandStatesChanged();
}

void CPageEdit::OnEditStep() {
  if (!m_Program) return;
  const int row = FirstSelectedRow();
  if (row < 0) return;
  if (CSheetEditStep* sheet = m_App.StepSheet()) {
    sheet->raise();
    sheet->activateWindow();
    return;
  }
  auto* sheet = new CSheetEditStep(m_App, *this, m_App.MainFrame());
  m_App.SetStepSheet(sheet);
  sheet->AttachStep(m_Program, m_Program->Steps.GetAt(row), row + 1);
  sheet->show();
  sheet->raise();
  sheet->activateWindow();
}

CPageEdit::STEPCOMMANDS CPageEdit::StepCommandStates() const {
  STEPCOMMANDS states;
  if (!m_Program) return states;
  const std::vector<int> rows = SelectedRows();
  const int first = rows.empty() ? -1 : rows.front();
  const CStepContainer& clipboard = m_App.GetDocument().Clipboard();
  states.Copy = !rows.empty();
  states.PasteOverwrite = vek::trellan::CanPasteOverwrite(*m_Program, clipboard, first);
  states.PasteInsert = vek::trellan::CanPasteInsert(*m_Program, clipboard, first);
  return states;
}

// The commands refuse what their rule refuses, so a call by shortcut or from
// a test needs no state asked beforehand.
void CPageEdit::OnEditCopy() {
  const std::vector<int> rows = SelectedRows();
  if (!m_Program || rows.empty()) return;
  CopySteps(*m_Program, rows, m_App.GetDocument().Clipboard());
  emit CommandStatesChanged();
}

void CPageEdit::OnPasteOverwrite() {
  if (!m_Program || m_Model->PasteOverwrite(m_App.GetDocument().Clipboard(), FirstSelectedRow()) == 0) return;
  RefreshStepSheet();
  MarkModified();
}

void CPageEdit::OnPasteInsert() {
  if (!m_Program) return;
  CTrellanDoc& doc = m_App.GetDocument();
  const PASTERESULT result = m_Model->PasteInsert(doc.Data(), doc.Clipboard(), FirstSelectedRow());
  if (result.Inserted > 0) StepRowsMoved();
  if (result.LimitReached) RefuseStepCommand(StepLimitReason());
  if (result.Inserted > 0) MarkModified();
  emit CommandStatesChanged();
}

void CPageEdit::ShowListMenu(QPoint globalPos) {
  CMainFrame* frame = m_App.MainFrame();
  if (!frame) return;
  frame->UpdateCommandStates();
  QMenu menu(this);
  menu.addAction(frame->Action(ID_STEP_COPY));
  menu.addAction(frame->Action(ID_PASTE_OVERWRITE));
  menu.addAction(frame->Action(ID_PASTE_INSERT));
  menu.addSeparator();
  QAction* properties = frame->Action(ID_STEP_PROPERTIES);
  menu.addAction(properties);
  menu.setDefaultAction(properties);
  menu.exec(globalPos);
}

QPoint CPageEdit::KeyboardMenuPos() const {
  // Below the current row's first cell, where the eye already is.
  const QRect cell = m_List->visualRect(m_List->currentIndex());
  const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
  return m_List->viewport()->mapToGlobal(at);
}

bool CPageEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_List && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && !(key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
      OnDeleteSteps();
      return true;
    }
    if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
      ShowListMenu(KeyboardMenuPos());
      return true;
    }
    // Enter, Space and F2 open the current step's sheet, as a double click does.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space ||
                  key->key() == Qt::Key_F2)) {
      const QModelIndex current = m_List->currentIndex();
      if (current.isValid()) {
        if (!m_List->selectionModel()->isRowSelected(current.row(), QModelIndex())) SelectOnly(current.row());
        OnEditStep();
      }
      return true;
    }
  }
  // The mouse asks on the rows (the viewport), the Menu key on the list.
  if (watched == m_List->viewport() && event->type() == QEvent::ContextMenu) {
    ShowListMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  if (watched == m_List && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    ShowListMenu(menu->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPos() : menu->globalPos());
    return true;
  }
  return app::CValidatePropPage::eventFilter(watched, event);
}

}  // namespace vek::trellan
