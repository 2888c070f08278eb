/*
 * Shows the reason for a refused input in a label, in the window the refused widget belongs to. Of
 * finds that label by walking up the parents: a non-main window holding a label of its own wins,
 * otherwise the main window's status bar serves and gets one on request. Show ties the text to its
 * source widget, and the clearing functions look the label up without creating it.
 */
#include "appwidgets/StatusReason.h"

#include <QMainWindow>
#include <QStatusBar>

namespace vek::app {
namespace {

QMainWindow* MainWindowOf(QWidget* from) {
  for (QWidget* w = from; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<QMainWindow*>(w)) return frame;
  return nullptr;
}

}  // namespace

CStatusReason::CStatusReason(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("StatusReason"));
  setTextFormat(Qt::PlainText);
  hide();
}

CStatusReason* CStatusReason::InWindow(QWidget* window) { return new CStatusReason(window); }

CStatusReason* CStatusReason::Of(QWidget* from, bool create) {
  // A window with a part of its own (a tool window that may lie over its
  // main window) shows its reasons itself.
  for (QWidget* w = from; w; w = w->parentWidget()) {
    if (!w->isWindow() || qobject_cast<QMainWindow*>(w)) continue;
    // findChildren also descends into child windows, so a label counts only if w is its own
    // window.
    for (CStatusReason* part : w->findChildren<CStatusReason*>())
      if (part->window() == w) return part;
  }
  QMainWindow* frame = MainWindowOf(from);
  if (!frame) return nullptr;
  QStatusBar* bar = frame->statusBar();
  auto* part = bar->findChild<CStatusReason*>(QString(), Qt::FindDirectChildrenOnly);
  if (!part && create) {
    part = new CStatusReason(bar);
    // Left of the key indicators; the prompts keep the rest of the bar.
    bar->insertPermanentWidget(0, part);
  }
  return part;
}

void CStatusReason::Show(QWidget* source, const QString& reason) {
  // Dropped first, or the end of an earlier source would clear the reason of a later one.
  disconnect(m_SourceGone);
  m_Source = source;
  if (source) m_SourceGone = connect(source, &QObject::destroyed, this, &CStatusReason::Clear);
  setText(reason);
  setAccessibleName(reason);
  setVisible(!reason.isEmpty());
}

void CStatusReason::Clear() {
  disconnect(m_SourceGone);
  m_Source = nullptr;
  clear();
  hide();
}

QString StatusReasonText(QWidget* from) {
  const CStatusReason* part = CStatusReason::Of(from, false);
  return part ? part->text() : QString();
}

void ClearStatusReason(QWidget* from) {
  if (CStatusReason* part = CStatusReason::Of(from, false)) part->Clear();
}

void ClearStatusReasonWithin(QWidget* source) {
  CStatusReason* part = CStatusReason::Of(source, false);
  if (!part || part->text().isEmpty()) return;
  QWidget* refused = part->Source();
  // A reason shown without a source stays, since nothing ties it to this widget.
  if (refused == source || (refused && source->isAncestorOf(refused))) part->Clear();
}

}  // namespace vek::app
