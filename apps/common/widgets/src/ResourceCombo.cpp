/*
 * Announces that the list is about to open, so a directly connected handler can fill it first.
 */
#include "appwidgets/ResourceCombo.h"

namespace vek::app {

void CResourceCombo::showPopup() {
  emit DroppingDown();
  QComboBox::showPopup();
}

}  // namespace vek::app
