#pragma once
// CFormBlank: the right-hand form while no program is selected.
#include "appwidgets/ValidateBases.h"

namespace vek::trellan {

class CFormBlank : public app::CValidateFormView {
  Q_OBJECT

 public:
  explicit CFormBlank(QWidget* parent = nullptr);
};

}  // namespace vek::trellan
