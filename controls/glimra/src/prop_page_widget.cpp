/*
 * A one-line form for the rate. SetRate loads the edit without reporting a change, typing reaches
 * the OnEdited callback, and TakeRate checks the text only when asked.
 */
#include "prop_page_widget.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "glimra/glimra.h"

namespace vek::glimra {

PropPageWidget::PropPageWidget(QWidget* parent) : QWidget(parent) {
  rate_ = new QLineEdit;
  rate_->setObjectName(QStringLiteral("edit202"));
  rate_->setMaximumWidth(rate_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
  message_ = new QLabel;
  message_->setObjectName(QStringLiteral("validation"));
  message_->setStyleSheet(QStringLiteral("color: #a00000;"));
  message_->hide();
  auto* form = new QFormLayout(this);
  auto* label = new QLabel(QStringLiteral("TimerRate [ms]:"));
  label->setBuddy(rate_);
  form->addRow(label, rate_);
  form->addRow(message_);
  connect(rate_, &QLineEdit::textChanged, this, [this] {
    message_->hide();
    if (!filling_ && edited_) edited_();
  });
}

void PropPageWidget::SetRate(LONG rate) {
  // setText emits textChanged before it returns, so the flag keeps a loaded rate from being
  // reported as the user's edit. A leftover message is still hidden.
  filling_ = true;
  rate_->setText(QString::number(rate));
  filling_ = false;
}

std::optional<LONG> PropPageWidget::TakeRate() {
  // Whole numbers only, without group separators, in any locale.
  bool ok = false;
  // Parsing in 64 bits lets the range check see the full number before it is narrowed to LONG.
  // Empty text or "1.5" fails to parse and gets the same message as 65536.
  const qlonglong value = rate_->text().trimmed().toLongLong(&ok);
  if (ok && value >= kGlimraMinRate && value <= kGlimraMaxRate) return static_cast<LONG>(value);
  message_->setText(QStringLiteral("Please enter an integer between %1 and %2.")
                        .arg(kGlimraMinRate)
                        .arg(kGlimraMaxRate));
  message_->show();
  rate_->setFocus();
  // With the entry selected, the next keystroke replaces it, which also hides the message.
  rate_->selectAll();
  return std::nullopt;
}

}  // namespace vek::glimra
