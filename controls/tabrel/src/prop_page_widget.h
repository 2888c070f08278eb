#pragma once
// The General page's form: the branch list (202), the vendor (203) and the
// application name (204). It tells its owner of every user change.
#include <functional>

#include <QWidget>

#include "sys/wintypes.h"

class QComboBox;
class QLineEdit;

namespace vek::tabrel {

class PropPageWidget final : public QWidget {
 public:
  explicit PropPageWidget(QWidget* parent);

  // Selects the item whose index is the branch (none for other values).
  void SetBranch(LONG branch);
  // The selected index, -1 when none is selected.
  LONG Branch() const;
  void SetVendor(const QString& text);
  QString Vendor() const;
  void SetAppName(const QString& text);
  QString AppName() const;

  // Called on each change the user makes (not on the Set calls above).
  void OnEdited(std::function<void()> callback) { edited_ = std::move(callback); }

 private:
  void Edited();

  QComboBox* branch_ = nullptr;
  QLineEdit* vendor_ = nullptr;
  QLineEdit* app_name_ = nullptr;
  bool filling_ = false;
  std::function<void()> edited_;
};

}  // namespace vek::tabrel
