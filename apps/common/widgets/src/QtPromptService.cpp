/*
 * Puts the program's prompts on screen as Qt message boxes and turns the button pressed back into
 * the program's own result type. Message builds a box over the active window and waits for the
 * answer. CreateBox first tries a plain QMessageBox and falls back to a dialog with scrolling text
 * when that would be too tall for the screen. Both kinds finish with the same button codes, so
 * FromButton can read either. The object registers itself as the prompt service for as long as it
 * lives.
 */
#include "appwidgets/QtPromptService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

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
  // Reached only by a value outside the enum; the box still gets a button to close it with. The
  // switch has no default, so that compilers can warn when a new enum value is not handled.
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

// The button set is needed for a box closed without a button: the scrolling dialog then ends with
// 0, which matches no case. YesNo gives No, Ok gives Ok, and the sets with a Cancel button give
// Cancel.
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

// None has no picture; ScrollingBox tests for it first, and SP_CustomBase only fills the return
// value.
QStyle::StandardPixmap ToPixmap(EPromptIcon icon) {
  switch (icon) {
    case EPromptIcon::Information:
      return QStyle::SP_MessageBoxInformation;
    case EPromptIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case EPromptIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    case EPromptIcon::Question:
      return QStyle::SP_MessageBoxQuestion;
    case EPromptIcon::None:
      break;
  }
  return QStyle::SP_CustomBase;
}

// The share of the screen's height a box may take.
constexpr double kScreenShare = 0.8;

// The area leaves out taskbars and the like. Without a parent the primary screen counts, and
// without any screen a fixed 800 by 600 keeps the sizes worked out from it usable.
QRect AvailableArea(QWidget* parent) {
  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// A message box whose text scrolls: icon, text and buttons as a message box
// lays them out, the text in a scroll area sized to what the screen allows.
std::unique_ptr<QDialog> ScrollingBox(const QString& caption, const QString& text, EPromptButtons buttons,
                                      EPromptIcon icon, QWidget* parent, const QRect& area) {
  auto box = std::make_unique<QDialog>(parent);
  box->setWindowTitle(caption);
  auto* layout = new QVBoxLayout(box.get());
  auto* row = new QHBoxLayout;
  if (icon != EPromptIcon::None) {
    auto* picture = new QLabel(box.get());
    const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box.get());
    picture->setPixmap(box->style()->standardIcon(ToPixmap(icon), nullptr, box.get()).pixmap(size, size));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
  }
  // Made without a parent because setWidget below hands it to the scroll area, which then deletes
  // it.
  auto* label = new QLabel(text);
  // Plain text shows characters such as '<' as they are instead of reading them as markup.
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea(box.get());
  scroll->setWidget(label);
  scroll->setWidgetResizable(true);
  row->addWidget(scroll, 1);
  layout->addLayout(row, 1);
  // QMessageBox and QDialogButtonBox use the same numeric values for their standard buttons, so
  // the set can be converted through int.
  auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::StandardButtons(int(ToButtons(buttons))), box.get());
  layout->addWidget(buttonBox);
  QDialog* dialog = box.get();
  // The dialog ends with the code of the button itself, as a QMessageBox does. Plain accept and
  // reject would give only 1 and 0, and FromButton could not tell Yes from Ok.
  QObject::connect(buttonBox, &QDialogButtonBox::clicked, dialog,
                   [dialog, buttonBox](QAbstractButton* button) { dialog->done(buttonBox->standardButton(button)); });
  const QSize wanted = label->sizeHint() + QSize(80, 0);
  // The upper limit is applied last, so it wins on a narrow screen. A text hint 200 wide gives
  // 280, raised to 360; on an area 380 wide that is cut to 342.
  const int width = std::min(std::max(wanted.width(), 360), area.width() * 9 / 10);
  // The full share is taken, since this box is built only for texts that exceed it: an area 1000
  // high gives 800.
  const int height = static_cast<int>(area.height() * kScreenShare);
  box->resize(width, height);
  box->move(area.center() - QPoint(width / 2, height / 2));
  return box;
}

}  // namespace

// The message box is measured before it is shown. On an area 1000 high, a size hint up to 800
// keeps it; above that it is dropped and the text is laid out again in a scrolling box.
std::unique_ptr<QDialog> CQtPromptService::CreateBox(const QString& caption, const QString& text,
                                                     EPromptButtons buttons, EPromptIcon icon, QWidget* parent) {
  const QRect area = AvailableArea(parent);
  auto box = std::make_unique<QMessageBox>(ToIcon(icon), caption, text, ToButtons(buttons), parent);
  if (box->sizeHint().height() <= area.height() * kScreenShare) return box;
  return ScrollingBox(caption, text, buttons, icon, parent, area);
}

CQtPromptService::CQtPromptService(QString caption)
    : m_Caption(std::move(caption)) {
  SetPromptService(this);
}

// Sets the service to null whichever object is registered, so the lifetimes of two services must
// not overlap, and code that prompts must not outlive this one.
CQtPromptService::~CQtPromptService() { SetPromptService(nullptr); }

EPromptResult CQtPromptService::Message(std::u16string_view text, EPromptButtons buttons, EPromptIcon icon) {
  const std::unique_ptr<QDialog> box =
      CreateBox(m_Caption, ToQString(text), buttons, icon, QApplication::activeWindow());
  // exec runs an event loop of its own, so timers and queued calls can run before the answer is
  // back.
  return FromButton(box->exec(), buttons);
}

void CQtPromptService::Beep() { QApplication::beep(); }

}  // namespace vek::app
