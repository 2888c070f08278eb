#include "appwidgets/ValidateBases.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

#include "appwidgets/ValueEdit.h"

namespace vek::app {

bool ValidateValueEdits(QWidget* parent) {
  // Focus-chain order is the order the user meets the fields in.
  QWidget* first = parent->nextInFocusChain();
  for (QWidget* w = first; w && w != parent; w = w->nextInFocusChain()) {
    if (!parent->isAncestorOf(w)) continue;
    if (auto* edit = qobject_cast<CValueEdit*>(w); edit && !edit->Validate()) return false;
  }
  // Fields outside the focus chain (no focus policy) still count.
  for (CValueEdit* edit : parent->findChildren<CValueEdit*>()) {
    if (edit->focusPolicy() == Qt::NoFocus && !edit->Validate()) return false;
  }
  return true;
}

QString RangeToolTip(QWidget* child) {
  if (auto* edit = qobject_cast<CValueEdit*>(child)) return edit->GetRangeText();
  return {};
}

void ShowStatusReason(QWidget* from, const QString& reason) {
  // Up through parents and owners: a step sheet or dialog tells its main window.
  for (QWidget* w = from; w; w = w->parentWidget()) {
    if (auto* frame = qobject_cast<QMainWindow*>(w)) {
      frame->statusBar()->showMessage(reason);
      return;
    }
  }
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
