#include "appwidgets/ValidateBases.h"

#include <QLabel>

#include "appwidgets/StatusReason.h"
#include "appwidgets/ValueEdit.h"

namespace vek::app {

namespace {

// The numeric fields below parent in the order the user meets them: the
// focus chain, then those outside it (no focus policy). Stops when visit
// returns false.
template <class Visit>
bool ForEachValueEdit(QWidget* parent, Visit visit) {
  QWidget* first = parent->nextInFocusChain();
  for (QWidget* w = first; w && w != parent; w = w->nextInFocusChain()) {
    if (!parent->isAncestorOf(w)) continue;
    if (auto* edit = qobject_cast<CValueEdit*>(w); edit && !visit(edit)) return false;
  }
  for (CValueEdit* edit : parent->findChildren<CValueEdit*>()) {
    if (edit->focusPolicy() == Qt::NoFocus && !visit(edit)) return false;
  }
  return true;
}

}  // namespace

bool ValidateValueEdits(QWidget* parent) {
  return ForEachValueEdit(parent, [](CValueEdit* edit) { return edit->Validate(); });
}

QList<CValueEdit*> FieldsOutOfRange(QWidget* parent) {
  QList<CValueEdit*> fields;
  ForEachValueEdit(parent, [&](CValueEdit* edit) {
    if (edit->isVisibleTo(parent) && edit->isEnabled() && !edit->IsInRange()) fields << edit;
    return true;
  });
  return fields;
}

QString RangeToolTip(QWidget* child) {
  if (auto* edit = qobject_cast<CValueEdit*>(child)) return edit->GetRangeText();
  return {};
}

void ShowStatusReason(QWidget* from, const QString& reason) {
  // Up through parents and owners: a step sheet or dialog tells its main window.
  if (CStatusReason* part = CStatusReason::Of(from, true)) part->Show(from, reason);
}

QString BuddyLabelText(const QWidget* field) {
  for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
    for (QLabel* label : w->findChildren<QLabel*>()) {
      if (label->buddy() != field) continue;
      QString text = label->text();
      text.remove(QLatin1Char('&'));
      while (text.endsWith(QLatin1Char(':'))) text.chop(1);
      return text.trimmed();
    }
  }
  return {};
}

CValidateDialog::CValidateDialog(QWidget* parent) : QDialog(parent) {}

CValidateFormView::CValidateFormView(QWidget* parent) : QWidget(parent) {}

CValidatePropPage::CValidatePropPage(const QString& caption, QWidget* parent)
    : QWidget(parent), m_Caption(caption) {}

}  // namespace vek::app
