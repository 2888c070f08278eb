#pragma once
// CResourceCombo: a drop-down list that asks for its items anew each time it
// opens (the VISA resources may have changed since it was filled).
#include <QComboBox>

namespace vek::app {

class CResourceCombo : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;
  // DroppingDown first, so that the list opens with the items just found.
  void showPopup() override;

 signals:
  void DroppingDown();
};

}  // namespace vek::app
