/*
 * Lays out the three fields and funnels their change signals into Edited, which calls the owner's
 * callback. The Set methods raise filling_ around their change, and Edited stays quiet while it is
 * up, so the owner hears of user edits only.
 */
#include "prop_page_widget.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace vek::tabrel {

PropPageWidget::PropPageWidget(QWidget* parent) : QWidget(parent) {
  branch_ = new QComboBox;
  branch_->setObjectName(QStringLiteral("list202"));
  branch_->addItem(QStringLiteral("0 - REGBRANCH_HKLM"));
  branch_->addItem(QStringLiteral("1 - REGBRANCH_HKCU"));
  // A combo box selects its first item when items are added to an empty list; this undoes that, so
  // no branch shows until one is set or picked.
  branch_->setCurrentIndex(-1);
  vendor_ = new QLineEdit;
  vendor_->setObjectName(QStringLiteral("edit203"));
  app_name_ = new QLineEdit;
  app_name_->setObjectName(QStringLiteral("edit204"));

  auto* form = new QFormLayout(this);
  auto add = [form](const QString& label, QWidget* field) {
    auto* l = new QLabel(label);
    // The buddy makes the label's & shortcut move the focus to its field.
    l->setBuddy(field);
    form->addRow(l, field);
  };
  add(QStringLiteral("&Branch:"), branch_);
  add(QStringLiteral("&Vendor:"), vendor_);
  add(QStringLiteral("&AppName:"), app_name_);
  vendor_->setMinimumWidth(vendor_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);

  // Connected after the fields are set up, so the index changes above do not reach Edited.
  connect(branch_, &QComboBox::currentIndexChanged, this, [this] { Edited(); });
  connect(vendor_, &QLineEdit::textChanged, this, [this] { Edited(); });
  connect(app_name_, &QLineEdit::textChanged, this, [this] { Edited(); });
}

void PropPageWidget::Edited() {
  if (!filling_ && edited_) edited_();
}

void PropPageWidget::SetBranch(LONG branch) {
  filling_ = true;
  // With two items, 1 selects the second, while 2 or -5 clears the selection.
  branch_->setCurrentIndex(branch >= 0 && branch < branch_->count() ? static_cast<int>(branch) : -1);
  filling_ = false;
}

LONG PropPageWidget::Branch() const { return branch_->currentIndex(); }

void PropPageWidget::SetVendor(const QString& text) {
  // Qt emits the change signal inside setText, so the flag must be up before the call and down
  // only after it.
  filling_ = true;
  vendor_->setText(text);
  filling_ = false;
}

QString PropPageWidget::Vendor() const { return vendor_->text(); }

void PropPageWidget::SetAppName(const QString& text) {
  filling_ = true;
  app_name_->setText(text);
  filling_ = false;
}

QString PropPageWidget::AppName() const { return app_name_->text(); }

}  // namespace vek::tabrel
