#pragma once
// CComboDisabled: a drop-down list whose single items can be disabled. A
// disabled item is drawn grey, cannot be chosen (a beep restores the previous
// choice) and is skipped by the arrow keys; the owner hears only of choices
// of enabled items, through SelChange.
#include <QComboBox>

namespace vek::app {

class CComboDisabled : public QComboBox {
  Q_OBJECT

 public:
  explicit CComboDisabled(QWidget* parent = nullptr);

  void EnableItem(int index, bool enable);
  bool IsItemEnabled(int index) const;
  // Selects the item after start (-1: from the first) whose whole text equals
  // text ignoring case; returns its index or -1 (selection unchanged). The
  // owner is not told.
  int SelectString(int start, const QString& text);
  QString GetSelectedText() const { return currentIndex() < 0 ? QString() : currentText(); }

  // A choice as the user makes it with the mouse.
  void ChooseItem(int index);

 signals:
  void SelChange(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Restore();
  int m_LastSelection = -1;
};

}  // namespace vek::app
