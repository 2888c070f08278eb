/*
 * Lets the user set a first and last step address and a start and end value, and hands them to
 * FillSteps, which writes the step values of the program. RefreshFromDocument loads the fields and
 * their limits from the sheet's program and current step. OnApply validates, fills, marks the
 * document modified and then tells the Edit page's list and the General page to show the new
 * values.
 */
#include "PageFill.h"

#include <QGridLayout>
#include <QLabel>

#include "PageEdit.h"
#include "PageGeneral.h"
#include "SheetEditStep.h"
#include "TrellanApp.h"
#include "appwidgets/QtText.h"
#include "appwidgets/ValueEdit.h"
#include "trellan/EditRules.h"

namespace vek::trellan {

// Each control gets the page as its Qt parent, which deletes it, so the raw pointers need no
// cleanup here.
CPageFill::CPageFill(CSheetEditStep& sheet, QWidget* parent)
    : CStepSheetPage(tr("Fill"), sheet, parent),
      m_StartAddress(new app::CValueEdit(this)),
      m_EndAddress(new app::CValueEdit(this)),
      m_StartValue(new app::CValueEdit(this)),
      m_EndValue(new app::CValueEdit(this)) {
  // The names tests find the controls by.
  m_StartAddress->setObjectName(QStringLiteral("StartAddress"));
  m_StartValue->setObjectName(QStringLiteral("StartValue"));
  m_EndValue->setObjectName(QStringLiteral("EndValue"));
  m_EndAddress->setObjectName(QStringLiteral("EndAddress"));
  auto* grid = new QGridLayout(this);
  // Column is the label's grid column and the edit goes one to its right, so the pairs take
  // columns 0 and 1, and 2 and 3.
  const struct {
    const char* Text;
    app::CValueEdit* Edit;
    int Row, Column;
  } fields[] = {{"&Start Address", m_StartAddress, 0, 0},
                {"&End Address", m_EndAddress, 0, 2},
                {"Start Va&lue", m_StartValue, 1, 0},
                {"En&d Value", m_EndValue, 1, 2}};  // none the General page or the buttons use
  for (const auto& field : fields) {
    auto* label = new QLabel(tr(field.Text), this);
    label->setBuddy(field.Edit);
    grid->addWidget(label, field.Row, field.Column);
    grid->addWidget(field.Edit, field.Row, field.Column + 1);
    field.Edit->SetModifiedHandler([this] { SetModified(true); });
  }
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // Validation order: the addresses, then the values.
  setTabOrder(m_StartAddress, m_EndAddress);
  setTabOrder(m_EndAddress, m_StartValue);
  setTabOrder(m_StartValue, m_EndValue);
}

void CPageFill::RefreshFromDocument() {
  const CProgram* program = m_Sheet.Program();
  const STEPDATA* step = m_Sheet.Step();
  // Without a program the count is 0, and the pointer is not touched.
  const int count = program ? program->Steps.GetCount() : 0;
  m_StartAddress->SetIntRange(1, count);
  m_EndAddress->SetIntRange(1, count);
  // Addresses count from 1. Both begin at the sheet's current step, so the proposed range is that
  // one step until the user widens it.
  m_StartAddress->SetInt(m_Sheet.StepNumber());
  m_EndAddress->SetInt(m_Sheet.StepNumber());
  // The same divided limits as the General page: a filled value must be one
  // the General page and the Edit page accept.
  VALUELIMITS limits{0.0f, 0.0f};
  if (program) {
    // The mode comes from the Edit page's list selection, while the ranges come from the program.
    const std::u16string mode = app::FromQString(m_Sheet.EditPage().CurrentModeText());
    limits = ProgramValueLimits(m_Sheet.App().Options(), mode, program->Vrange, program->Crange);
    // No unit label here: the refusals name the values with the mode's unit.
    QString unit = app::ToQString(UnitLabelForMode(mode));
    // Any '!' in the label is dropped for the refusal text: a label "!V" would give "Start Value
    // V". An empty label adds no suffix, not even the space.
    unit.remove(QLatin1Char('!'));
    const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    m_StartValue->SetFieldName(tr("Start Value") + suffix);
    m_EndValue->SetFieldName(tr("End Value") + suffix);
  }
  // With no program the limits stay 0 to 0.
  m_StartValue->SetFloatRange(limits.Min, limits.Max, 4);
  m_EndValue->SetFloatRange(limits.Min, limits.Max, 4);
  m_StartValue->SetFloat(step ? step->Value : 0.0f);
  m_EndValue->SetFloat(step ? step->Value : 0.0f);
  m_Modified = false;
}

// Validation comes first, so a refused field returns false before anything is written. A missing
// program counts as success, since there is nothing to fill.
bool CPageFill::OnApply() {
  if (!app::ValidateValueEdits(this)) return false;
  CProgram* program = m_Sheet.Program();
  if (!program) return true;
  const int start = m_StartAddress->GetInt();
  const int end = m_EndAddress->GetInt();
  FillSteps(*program, start, end, m_StartValue->GetFloat(), m_EndValue->GetFloat());
  m_Modified = false;
  m_Sheet.App().GetDocument().SetModifiedFlag();
  // The list's rows count from 0: addresses 3 to 5 repaint rows 2 to 4.
  m_Sheet.EditPage().StepValuesChanged(start - 1, end - 1);
  // The step shown on the General page may lie in the filled range, so that page reloads its
  // fields. The reload also resets its modified flag.
  m_Sheet.General()->RefreshFromDocument();
  return true;
}

}  // namespace vek::trellan
