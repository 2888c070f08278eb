#include "appwidgets/QtPromptService.h"

#include <QApplication>
#include <QMessageBox>

#include "appwidgets/QtText.h"

namespace vek::app {
namespace {

QMessageBox::StandardButtons ToButtons(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok: return QMessageBox::Ok;
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case PromptButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::None: return QMessageBox::NoIcon;
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

PromptResult FromButton(int button, PromptButtons buttons) {
  switch (button) {
    case QMessageBox::Ok: return PromptResult::Ok;
    case QMessageBox::Cancel: return PromptResult::Cancel;
    case QMessageBox::Yes: return PromptResult::Yes;
    case QMessageBox::No: return PromptResult::No;
    case QMessageBox::Retry: return PromptResult::Retry;
    default: break;
  }
  // Closed by Esc or the title bar: the box's escape answer.
  return buttons == PromptButtons::YesNo ? PromptResult::No
         : buttons == PromptButtons::Ok  ? PromptResult::Ok
                                         : PromptResult::Cancel;
}

}  // namespace

CQtPromptService::CQtPromptService(QString caption)
    : m_Caption(std::move(caption)) {
  SetPromptService(this);
}

CQtPromptService::~CQtPromptService() { SetPromptService(nullptr); }

PromptResult CQtPromptService::Message(std::u16string_view text, PromptButtons buttons,
                                       PromptIcon icon) {
  QMessageBox box(ToIcon(icon), m_Caption, ToQString(text), ToButtons(buttons),
                  QApplication::activeWindow());
  return FromButton(box.exec(), buttons);
}

void CQtPromptService::Beep() { QApplication::beep(); }

}  // namespace vek::app
