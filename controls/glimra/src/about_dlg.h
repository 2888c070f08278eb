#pragma once
// The control's about box: icon, name and version, maker, OK.
#include <QDialog>

namespace vek::glimra {

class CGlimraAboutDlg final : public QDialog {
 public:
  explicit CGlimraAboutDlg(QWidget* parent);
};

}  // namespace vek::glimra
