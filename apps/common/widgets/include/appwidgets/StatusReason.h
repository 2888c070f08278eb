#pragma once
// The part of a main window's status bar that says why something was
// refused. Unlike the status bar's message, which the prompt of every menu
// item and tool button the pointer passes replaces, it stays until the cause
// goes: the refusing field holds a valid value again, the field's form goes,
// or the window's content is replaced.
#include <QLabel>
#include <QPointer>

namespace vek::app {

class CStatusReason : public QLabel {
  Q_OBJECT

 public:
  // The part that shows what `from` refuses: its window's own part when its
  // window has one (InWindow), else its main window's (a tool window's
  // owner's), made on first use when `create`; null without either.
  static CStatusReason* Of(QWidget* from, bool create);
  // A part of a window of its own, for the window to lay out; hidden until
  // it has a reason to show.
  static CStatusReason* InWindow(QWidget* window);

  // Shows `reason`, refused by `source` (a field, a page).
  void Show(QWidget* source, const QString& reason);
  void Clear();
  QWidget* Source() const { return m_Source; }

 private:
  explicit CStatusReason(QWidget* parent);

  QPointer<QWidget> m_Source;
  QMetaObject::Connection m_SourceGone;
};

// What the part of `from`'s main window says now; empty when nothing.
QString StatusReasonText(QWidget* from);
// Clears the part of `from`'s main window, whatever refused.
void ClearStatusReason(QWidget* from);
// Clears it only when `source` itself or a widget inside it refused.
void ClearStatusReasonWithin(QWidget* source);

}  // namespace vek::app
