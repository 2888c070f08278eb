/*
 * Shows one line of guidance at the top of an otherwise empty form, with nothing in it to edit.
 */
#include "appwidgets/FormBlank.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vek::app {

CFormBlank::CFormBlank(QWidget* parent) : CValidateFormView(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 22 + 12, 12, 12);
  layout->addWidget(new QLabel(tr("Select a tree item to edit..."), this));
  layout->addStretch(1);
}

}  // namespace vek::app
