#pragma once
// CTabrelAboutDlg: the control's about box. The contact line opens a mail to
// its address when clicked; only that line shows the hand cursor.
#include <QDialog>

class QLabel;

namespace vek::tabrel {

inline constexpr const char* kTabrelContact = "support@quelmor.example";

class CTabrelAboutDlg final : public QDialog {
 public:
  explicit CTabrelAboutDlg(QWidget* parent);
  QLabel* ContactLine() const { return contact_; }

 private:
  QLabel* contact_ = nullptr;
};

}  // namespace vek::tabrel
