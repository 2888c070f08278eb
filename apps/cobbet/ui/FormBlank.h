#pragma once
// CFormBlank: the right-hand form while no memory is selected.
#include "appwidgets/ValidateBases.h"

namespace vek::cobbet {

class CFormBlank : public app::CValidateFormView {
  Q_OBJECT

 public:
  explicit CFormBlank(QWidget* parent = nullptr);
};

}  // namespace vek::cobbet
