#pragma once
// CSplitFrame: the main window both programs build: a tree on the left, the
// form of the chosen item on the right, menus and a toolbar made of command
// actions, the status bar with its key indicators, the File commands run on
// the document, the file dialogs, the title and the question before closing.
// Each program adds its own commands, panes and forms.
#include <QList>
#include <QMainWindow>
#include <QStyle>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>

#include "appcommon/FileDocument.h"

class QAction;
class QMenu;
class QSplitter;
class QToolBar;

namespace vek::app {

class CValidateFormView;

// The command ids every frame has.
enum EFrameCommand : int {
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_APP_EXIT = 57665,
  ID_APP_ABOUT = 57664,
  ID_HELP_INDEX = 57666,
  ID_HELP = 57670,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
};

// A main window is the windows of its document (IDocumentViews).
class CSplitFrame : public QMainWindow, public IDocumentViews {
  Q_OBJECT

 public:
  ~CSplitFrame() override;

  app::CValidateFormView* RightView() const { return m_Right; }

  QAction* Action(int id) const;
  // Runs a command as its menu item would: not when it is disabled.
  bool RunCommand(int id);
  // Recomputes which commands are enabled.
  virtual void UpdateCommandStates() {}

  // Where file dialogs start: the folder of the open document, else of the
  // newest recent file; empty (the working folder) for neither.
  QString DocumentFolder();

  // File dialogs; tests put their own answers in place.
  using BrowseHook = std::function<std::string(bool save)>;
  void SetBrowseHook(BrowseHook hook) { m_BrowseHook = std::move(hook); }

  // IDocumentViews: a file read or write under the wait cursor.
  void RunWaiting(const std::function<void()>& work) override;
  // IDocumentViews: "<document title>[*] - <program title>" and the modified mark.
  void DocumentStateChanged() override;

 protected:
  // programTitle ends the window title.
  CSplitFrame(QWidget* parent, QString programTitle);

  // The document the File commands, the title and the close question use.
  virtual CFileDocument& FileDocument() = 0;
  // Asked before New and Open, ahead of the document's own question; false:
  // the command does nothing.
  virtual bool QueryNewContent() { return true; }
  virtual QIcon CommandIcon(QStyle::StandardPixmap which) const;

  // An action for command `id`; the prompt's first line goes to the status
  // bar, its second (if any) is the tooltip.
  QAction* AddAction(int id, const QString& text, const QString& prompt, const QKeySequence& keys, std::nullptr_t);
  template <class Frame>
  QAction* AddAction(int id, const QString& text, const QString& prompt, const QKeySequence& keys,
                     void (Frame::*handler)()) {
    QAction* action = AddAction(id, text, prompt, keys, nullptr);
    connect(action, &QAction::triggered, static_cast<Frame*>(this), handler);
    return action;
  }
  // New, Open, Save, Save As, Exit, Next Pane and Previous Pane.
  void AddFrameActions();

  // Menus and the toolbar from lists of command ids; kSeparator between groups.
  static constexpr int kSeparator = 0;
  QMenu* AddCommandMenu(const QString& title, std::initializer_list<int> ids);
  QToolBar* AddCommandBar(std::initializer_list<int> ids);
  // The View menu: the toolbar's and the status bar's check items.
  void AddViewMenu(QToolBar* tools);

  // The splitter with both panes, and the status bar.
  void SetUpPanes(QWidget* left, app::CValidateFormView* right, const QList<int>& sizes);
  // Puts `form` in the right pane (the old one is deleted) and runs its first update.
  void PutRightForm(app::CValidateFormView* form, const QString& title);

  std::string BrowseFile(bool save, const QString& filter, const QString& suffix);

  // Asked before the window closes; false keeps it open.
  virtual bool QueryCloseFrame();
  // The splitter's sizes when the window is first shown.
  virtual QList<int> FirstShowSizes(int total) const = 0;
  virtual void FocusLeftPane() = 0;
  virtual void FocusRightPane();

  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

  QSplitter* m_Splitter = nullptr;
  app::CValidateFormView* m_Right = nullptr;

 private:
  void OnNextPane();

  const QString m_ProgramTitle;
  QWidget* m_LeftPane = nullptr;
  std::map<int, QAction*> m_Actions;
  BrowseHook m_BrowseHook;
  bool m_Shown = false;
};

}  // namespace vek::app
