/*
 * Shows the wait cursor during an object's lifetime; m_Active keeps Restore from popping Qt's
 * cursor stack twice.
 */
#include "appwidgets/WaitCursor.h"

#include <QApplication>

namespace vek::app {

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { Restore(); }

void CWaitCursor::Restore() {
  if (!m_Active) return;
  m_Active = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace vek::app
