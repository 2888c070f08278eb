#pragma once
// CFormBlank: the right-hand form of both programs while no item of their
// tree is selected (the root, or an item that is no program or memory).
#include "appwidgets/ValidateBases.h"

namespace vek::app {

class CFormBlank : public CValidateFormView {
  Q_OBJECT

 public:
  explicit CFormBlank(QWidget* parent = nullptr);
};

}  // namespace vek::app
