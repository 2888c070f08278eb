/*
 * Shows local HTML help pages, chosen by context number, in one window that is shared by all
 * calls. ShowHelp looks for the page first and warns through the prompt service when there is
 * none. Otherwise it creates the window or reuses the open one, loads the page and brings it to
 * the front.
 */
#include "appwidgets/HelpWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "appcommon/LocaleInfo.h"
#include "appcommon/Prompt.h"
#include "appwidgets/QtText.h"

namespace vek::app {
namespace {

// Closing deletes the window (WA_DeleteOnClose), and the QPointer then turns null by itself, so
// the next ShowHelp builds a new one.
QPointer<CHelpWindow> g_Window;

}  // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QDialog(parent), m_Browser(new QTextBrowser(this)) {
  setWindowTitle(tr("Help"));
  setAttribute(Qt::WA_DeleteOnClose);
  m_Browser->setOpenLinks(true);
  // Esc closes the window as the Close button does, wherever the focus is.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(m_Browser);
  layout->addWidget(buttons);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  resize(560, 480);
}

// Context 12 gives "help/context-12.html" under the program's directory, or an empty string when
// no such file exists. The directory must end in a separator, since "help" is appended straight to
// it.
QString CHelpWindow::HelpPage(int context) {
  const QString dir = QString::fromStdString(GetModuleDirectory()) + QStringLiteral("help");
  const QString page = QDir(dir).filePath(QStringLiteral("context-%1.html").arg(context));
  return QFileInfo::exists(page) ? page : QString();
}

bool CHelpWindow::OpenPage(const QString& path) {
  m_Page = path;
  m_Browser->setSource(QUrl::fromLocalFile(path));
  return true;
}

// A missing page returns nullptr and leaves an open window on its old page. The owner counts only
// when the window is created; a reused window keeps its first one.
CHelpWindow* CHelpWindow::ShowHelp(int context, QWidget* owner) {
  const QString page = HelpPage(context);
  if (page.isEmpty()) {
    const QString text = QStringLiteral("The help page for context %1 could not be found.").arg(context);
    Prompt().Message(FromQString(text), EPromptButtons::Ok, EPromptIcon::Warning);
    return nullptr;
  }
  if (!g_Window) g_Window = new CHelpWindow(owner);
  g_Window->OpenPage(page);
  g_Window->show();
  g_Window->raise();
  return g_Window;
}

}  // namespace vek::app
