#pragma once
// The programs' help: local HTML pages in the "help" folder beside the
// program, one per context number ("context-<n>.html"), shown in one help
// window that stays open beside the program and closes with Esc or Close.
#include <QDialog>

class QTextBrowser;

namespace vek::app {

class CHelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CHelpWindow(QWidget* parent = nullptr);

  // The page of a context number; empty when there is none.
  static QString HelpPage(int context);
  // Opens (or raises) the help window at the context; a missing page is told
  // through the prompt service. Returns the window, or null.
  static CHelpWindow* ShowHelp(int context, QWidget* owner);

  bool OpenPage(const QString& path);
  QString CurrentPage() const { return m_Page; }

 private:
  QTextBrowser* m_Browser;
  QString m_Page;
};

}  // namespace vek::app
