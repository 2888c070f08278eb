#pragma once
// The General page's form: "TimerRate [ms]:" with the edit 202, and a line
// that shows why an entry was refused.
#include <functional>
#include <optional>

#include <QWidget>

#include "sys/wintypes.h"

class QLabel;
class QLineEdit;

namespace vek::glimra {

class PropPageWidget final : public QWidget {
 public:
  explicit PropPageWidget(QWidget* parent);

  void SetRate(LONG rate);
  // The entry as a rate in 0..65535, or nothing (the entry is then refused:
  // the message shows and the focus returns to the edit).
  std::optional<LONG> TakeRate();

  void OnEdited(std::function<void()> callback) { edited_ = std::move(callback); }

 private:
  QLineEdit* rate_ = nullptr;
  QLabel* message_ = nullptr;
  bool filling_ = false;
  std::function<void()> edited_;
};

}  // namespace vek::glimra
