/*
 * Shows one step's value, time and flags and writes back what the user edits. RefreshFromDocument
 * loads the controls from the sheet's current step and enables those that the program and the
 * instrument model allow. User input sets the modified flag, and OnApply relies on both that flag
 * and the enabled states to decide what to write. A refresh therefore has to come before an apply,
 * and it discards entries not yet applied.
 */
#include "PageGeneral.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "PageEdit.h"
#include "SheetEditStep.h"
#include "TrellanApp.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/EditRules.h"
#include "trellan/ModelTraits.h"

namespace vek::trellan {
CPageGeneral::CPageGeneral(CSheetEditStep& sheet, QWidget* parent)
    : CStepSheetPage(tr("General"), sheet, parent),
      m_Value(new app::CValueEdit(this)),
      m_Unit(new QLabel(QStringLiteral("[unit]"), this)),
      m_Hours(new app::CValueEdit(this)),
      m_Minutes(new app::CValueEdit(this)),
      m_Seconds(new app::CValueEdit(this)),
      m_Input(new QCheckBox(tr("Inp&ut"), this)),  // Alt+I is the time's
      m_Ramp(new QCheckBox(tr("&Ramp"), this)),
      m_Trig(new QCheckBox(tr("&Trig"), this)),
      m_Pause(new QCheckBox(tr("&Pause"), this)) {
  // The names tests find the controls by.
  m_Value->setObjectName(QStringLiteral("Value"));
  m_Unit->setObjectName(QStringLiteral("Unit"));
  m_Hours->setObjectName(QStringLiteral("Hours"));
  m_Minutes->setObjectName(QStringLiteral("Minutes"));
  m_Seconds->setObjectName(QStringLiteral("Seconds"));
  m_Input->setObjectName(QStringLiteral("Input"));
  m_Ramp->setObjectName(QStringLiteral("Ramp"));
  m_Trig->setObjectName(QStringLiteral("Trig"));
  m_Pause->setObjectName(QStringLiteral("Pause"));
  auto* valueLabel = new QLabel(tr("&Value"), this);
  valueLabel->setBuddy(m_Value);
  auto* timeLabel = new QLabel(tr("T&ime"), this);
  timeLabel->setBuddy(m_Hours);
  for (app::CValueEdit* edit : {m_Hours, m_Minutes}) edit->setMaximumWidth(60);
  m_Seconds->setMaximumWidth(80);
  // One label over three fields: each refusal names its part with the unit.
  m_Hours->SetFieldName(tr("Time [h]"));
  m_Minutes->SetFieldName(tr("Time [min]"));
  m_Seconds->SetFieldName(tr("Time [s]"));
  auto* time = new QHBoxLayout;
  time->addWidget(m_Hours);
  time->addWidget(new QLabel(QStringLiteral("h"), this));
  time->addWidget(m_Minutes);
  time->addWidget(new QLabel(QStringLiteral("min"), this));
  time->addWidget(m_Seconds);
  time->addWidget(new QLabel(QStringLiteral("s"), this));
  time->addStretch(1);
  auto* flags = new QHBoxLayout;
  for (QCheckBox* box : {m_Input, m_Ramp, m_Trig, m_Pause}) flags->addWidget(box);
  flags->addStretch(1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(valueLabel, 0, 0);
  grid->addWidget(m_Value, 0, 1);
  grid->addWidget(m_Unit, 0, 2);
  grid->addWidget(timeLabel, 1, 0);
  grid->addLayout(time, 1, 1, 1, 2);
  grid->addLayout(flags, 2, 0, 1, 3);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);

  for (app::CValueEdit* edit : {m_Value, m_Hours, m_Minutes, m_Seconds})
    edit->SetModifiedHandler([this] { SetModified(true); });
  // Qt emits clicked for the user's action but not for setChecked, so loading the boxes in
  // RefreshFromDocument does not mark the page modified. With toggled it would.
  for (QCheckBox* box : {m_Input, m_Ramp, m_Trig, m_Pause})
    connect(box, &QCheckBox::clicked, this, [this] { SetModified(true); });
}

// Loads all controls anew from the current step. Without a program or step the page is emptied and
// disabled, and the early return keeps the code below from dereferencing a null pointer.
void CPageGeneral::RefreshFromDocument() {
  const CProgram* program = m_Sheet.Program();
  const STEPDATA* step = m_Sheet.Step();
  QWidget* fields[] = {m_Value, m_Hours, m_Minutes, m_Seconds, m_Input, m_Ramp, m_Trig, m_Pause};
  if (!program || !step) {
    // Nothing of a step that is no longer attached stays on show.
    for (app::CValueEdit* edit : {m_Value, m_Hours, m_Minutes, m_Seconds}) edit->clear();
    for (QCheckBox* box : {m_Input, m_Ramp, m_Trig, m_Pause}) box->setChecked(false);
    for (QWidget* field : fields) field->setEnabled(false);
    m_Modified = false;
    return;
  }
  const CAppOptions& options = m_Sheet.App().Options();
  const DWORD modelType = options.InstrLimits.ModelType;
  // The mode is the one selected on the Edit page, and it determines both the unit label and the
  // value limits.
  const std::u16string mode = app::FromQString(m_Sheet.EditPage().CurrentModeText());
  const std::u16string_view label = UnitLabelForMode(mode);
  if (label.empty())
    m_Value->SetUnitExponent(0, m_Unit);
  else
    m_Value->SetUnitExponent(0, m_Unit, label);
  // The limits depend on the program's voltage and current range as well as on the mode, so they
  // are worked out at each refresh.
  const VALUELIMITS limits = ProgramValueLimits(options, mode, program->Vrange, program->Crange);
  m_Value->SetFloatRange(limits.Min, limits.Max, 4);
  m_Value->SetFloat(step->Value);
  // The upper limit of 999 also keeps the hours well inside the 16-bit field that OnApply casts
  // them to.
  m_Hours->SetIntRange(0, 999);
  m_Hours->SetInt(step->Hours);
  m_Minutes->SetIntRange(0, 59);
  m_Minutes->SetInt(step->Minutes);
  // The seconds stop short of a full minute: 90 seconds has to be entered as 1 min and 30 s.
  m_Seconds->SetFloatRange(0.0f, 59.999f, 3);
  m_Seconds->SetFloat(step->Seconds);
  // A flag is shown as checked for any nonzero number, not just for 1.
  m_Input->setChecked(step->Input != 0);
  m_Ramp->setChecked(step->Ramp != 0);
  m_Trig->setChecked(step->Trig != 0);
  m_Pause->setChecked(step->Pause != 0);

  const bool fast = program->IsFast();
  const MODELTRAITS& model = ModelTraitsOf(static_cast<LONG>(modelType));
  // A program that is not fast always has editable step times. A fast one has them only if the
  // model's traits allow it.
  const bool time = !fast || model.FastStepTimes;
  m_Value->setEnabled(true);
  // The trigger depends on the model alone, whereas input, ramp and pause are off for every fast
  // program. These states also matter later, as OnApply skips disabled controls.
  m_Trig->setEnabled(model.StepTrigger);
  m_Input->setEnabled(!fast);
  m_Ramp->setEnabled(!fast);
  m_Pause->setEnabled(!fast);
  m_Hours->setEnabled(time);
  m_Minutes->setEnabled(time);
  m_Seconds->setEnabled(time);
  // Cleared last, so that nothing the setters above may have reported leaves a freshly loaded page
  // modified.
  m_Modified = false;
}

// Validates, gathers the fields into a copy of the step and stores the copy only if it differs.
// False means a field was refused, and the step is then untouched. A page without a step or
// without edits succeeds and writes nothing.
bool CPageGeneral::OnApply() {
  if (!app::ValidateValueEdits(this)) return false;
  STEPDATA* step = m_Sheet.Step();
  if (!step || !m_Modified) {
    m_Modified = false;
    return true;
  }
  // Working on a copy leaves the old step intact for the comparison below and lets the new one be
  // stored in a single assignment.
  STEPDATA edited = *step;
  // Fields the user cannot reach keep what the step holds.
  if (m_Value->isEnabled()) edited.Value = m_Value->GetFloat();
  if (m_Hours->isEnabled()) edited.Hours = static_cast<std::uint16_t>(m_Hours->GetInt());
  if (m_Minutes->isEnabled()) edited.Minutes = static_cast<std::uint16_t>(m_Minutes->GetInt());
  if (m_Seconds->isEnabled()) edited.Seconds = m_Seconds->GetFloat();
  // Flags are written as 1 or 0. A step holding 2 here becomes 1 once the page is applied after an
  // edit, and that counts as a change.
  if (m_Input->isEnabled()) edited.Input = m_Input->isChecked() ? 1 : 0;
  if (m_Ramp->isEnabled()) edited.Ramp = m_Ramp->isChecked() ? 1 : 0;
  if (m_Trig->isEnabled()) edited.Trig = m_Trig->isChecked() ? 1 : 0;
  if (m_Pause->isEnabled()) edited.Pause = m_Pause->isChecked() ? 1 : 0;
  // The modified flag only says that something was touched. Typing 5 over 7 and then 7 again sets
  // it, yet the step is equal and the document stays as it was. The floats are compared exactly,
  // so the smallest difference counts.
  const bool changed = edited.Value != step->Value || edited.Hours != step->Hours ||
                       edited.Minutes != step->Minutes || edited.Seconds != step->Seconds ||
                       edited.Input != step->Input || edited.Ramp != step->Ramp ||
                       edited.Trig != step->Trig || edited.Pause != step->Pause;
  // Cleared before the early return, because the page has nothing left to apply in either case.
  m_Modified = false;
  if (!changed) return true;
  *step = edited;
  // The list holds its own view of the steps, so it is told to repaint after the assignment, when
  // the new values are in place.
  m_Sheet.EditPage().StepsChanged();
  m_Sheet.App().GetDocument().SetModifiedFlag();
  return true;
}

}  // namespace vek::trellan
