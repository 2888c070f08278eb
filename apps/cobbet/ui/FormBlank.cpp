/*
 * Shows one centred hint, asking for a tree item, in a form that holds no state and edits nothing.
 */
#include "FormBlank.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vek::cobbet {

CFormBlank::CFormBlank(QWidget* parent) : app::CValidateFormView(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("Select a tree item to edit..."), this);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
}

}  // namespace vek::cobbet
