#include "appwidgets/QtPromptService.h"

#include <QApplication>
#include <QMessageBox>

#include "appwidgets/QtText.h"

namespace vek::app {
namespace {

QMessageBox::StandardButtons ToButtons(EPromptButtons buttons) {
  switch (buttons) {
    case EPromptButtons::Ok:
      return QMessageBox::Ok;
    case EPromptButtons::OkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case EPromptButtons::YesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case EPromptButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case EPromptButtons::RetryCancel:
      return QMessageBox::Retry | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon ToIcon(EPromptIcon icon) {
  switch (icon) {
    case EPromptIcon::None:
      return QMessageBox::NoIcon;
    case EPromptIcon::Information:
      return QMessageBox::Information;
    case EPromptIcon::Warning:
      return QMessageBox::Warning;
    case EPromptIcon::Error:
      return QMessageBox::Critical;
    case EPromptIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

EPromptResult FromButton(int button, EPromptButtons buttons) {
  switch (button) {
    case QMessageBox::Ok:
      return EPromptResult::Ok;
    case QMessageBox::Cancel:
      return EPromptResult::Cancel;
    case QMessageBox::Yes:
      return EPromptResult::Yes;
    case QMessageBox::No:
      return EPromptResult::No;
    case QMessageBox::Retry:
      return EPromptResult::Retry;
    default: break;
  }
  // Closed by Esc or the title bar: the box's escape answer.
  return buttons == EPromptButtons::YesNo ? EPromptResult::No
         : buttons == EPromptButtons::Ok  ? EPromptResult::Ok
                                          : EPromptResult::Cancel;
}

}  // namespace

CQtPromptService::CQtPromptService(QString caption)
    : m_Caption(std::move(caption)) {
  SetPromptService(this);
}

CQtPromptService::~CQtPromptService() { SetPromptService(nullptr); }

EPromptResult CQtPromptService::Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) {
  QMessageBox box(ToIcon(icon), m_Caption, ToQString(text), ToButtons(buttons),
                  QApplication::activeWindow());
  return FromButton(box.exec(), buttons);
}

void CQtPromptService::Beep() { QApplication::beep(); }

}  // namespace vek::app
