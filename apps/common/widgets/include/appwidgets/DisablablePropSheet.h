#pragma once
// CDisablablePropSheet: a tab sheet of CValidatePropPage pages whose tabs can
// be disabled (drawn grey, never selectable by mouse or keyboard) and whose
// current page must pass OnKillActive before another is shown. Keys: Left and
// Right on the tabs move to the neighbouring enabled tab without wrapping;
// Ctrl+Tab and Ctrl+PgDn go to the next enabled tab, Ctrl+PgUp and
// Ctrl+Shift+Tab to the previous one, wrapping.
#include <QTabWidget>
#include <QWidget>

namespace vek::app {

class CValidatePropPage;

class CDisablablePropSheet : public QWidget {
  Q_OBJECT

 public:
  explicit CDisablablePropSheet(QWidget* parent = nullptr);

  int AddPage(CValidatePropPage* page);
  int GetPageCount() const { return m_Tabs->count(); }
  CValidatePropPage* GetPage(int index) const;
  int GetActiveIndex() const { return m_Tabs->currentIndex(); }
  CValidatePropPage* GetActivePage() const { return GetPage(GetActiveIndex()); }

  virtual void EnableTab(int index, bool enable);
  bool IsTabEnabled(int index) const { return m_Tabs->isTabEnabled(index); }
  // Selects a tab as the user would: refused (false) for a disabled tab or
  // when the current page refuses to be left.
  bool SelectTab(int index);
  int NextEnabledTab(int from, bool wrap) const;
  int PrevEnabledTab(int from, bool wrap) const;

  QTabWidget* TabWidget() const { return m_Tabs; }

 signals:
  void TabSelected(int index);

 protected:
  // Called after the user selected a tab.
  virtual void OnTabSelected(int /*index*/) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HandleSheetKeys(int key, Qt::KeyboardModifiers modifiers);

  QTabWidget* m_Tabs;
};

}  // namespace vek::app
