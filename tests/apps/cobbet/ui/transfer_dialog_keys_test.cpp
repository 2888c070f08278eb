// The transfer dialog as a keyboard user meets it: what Enter does right
// after opening, the Tab chain, the labels' shortcuts, a minimum size that
// cuts nothing, the Close/Cancel button, and a refused range told in the
// dialog itself.
#include <gtest/gtest.h>

#include "CobbetUiFixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <string>
#include <vector>

#include "DlgTransfer.h"
#include "appwidgets/ResourceCombo.h"
#include "appwidgets/ValueEdit.h"
#include "support/MemoryChecks.h"
#include "testsupport/child.h"

namespace {

using namespace vek::cobbet;
using vek::app::CResourceCombo;
using vek::app::CValueEdit;
using vek::test::Child;
using CobbetTransferKeys = vek::test::CobbetTransferWindows;

TEST_F(CobbetTransferKeys, EnterRightAfterOpeningStartsTheTransfer) {
  FillDistinct();
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  Open(dialog);
  EXPECT_TRUE(Child<QPushButton>(&dialog, "TransferButton")->isDefault());
  Press(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt_.Shown().empty(); }, 60000));
  EXPECT_EQ(prompt_.Shown().back().Text, u"Transfer has completed.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(load_.Memory(1, 99).memo, "Memory 99");
}

// The first transfer of a fresh start, as make run sets it up (only
// GPIB0::1::INSTR aliased, the download's stored GPIB0::2::INSTR nowhere):
// the resource in use is preselected and Enter downloads from it.
TEST_F(CobbetTransferKeys, OnAFreshStartEnterDownloadsFromTheDefaultResource) {
  ASSERT_EQ(app_->Options().IoResource_Dn, u"GPIB0::2::INSTR");
  UploadAll();  // the load's memories, distinct
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  Open(dialog);
  EXPECT_EQ(Child<CResourceCombo>(&dialog, "ResourceList")->currentText(), QStringLiteral("GPIB0::1::INSTR"));
  prompt_.Clear();
  Press(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt_.Shown().empty(); }, 60000));
  EXPECT_EQ(prompt_.Shown().back().Text, u"Transfer has completed.");
  for (int i = 0; i < kMemoryCount; ++i)
    EXPECT_TRUE(vek::test::SameMemory(*Memories().GetAt(i), vek::test::DistinctMemory(i))) << "memory " << i;
  EXPECT_EQ(app_->Options().IoResource_Dn, u"GPIB0::1::INSTR");
}

// Neither stored resource present: nothing is chosen for the user, and why
// Transfer is off is in view at once, not only once the list is opened.
TEST_F(CobbetTransferKeys, WithoutAStoredResourceTheReasonIsInViewAtOnce) {
  app_->Options().IoResource_Up = u"GPIB0::8::INSTR";
  app_->Options().IoResource_Dn = u"GPIB0::9::INSTR";
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  Open(dialog);
  EXPECT_EQ(Child<CResourceCombo>(&dialog, "ResourceList")->currentIndex(), -1);
  EXPECT_FALSE(Child<QPushButton>(&dialog, "TransferButton")->isEnabled());
  EXPECT_EQ(Child<QLabel>(&dialog, "StatusText")->text(),
            QStringLiteral("GPIB0::9::INSTR, used last, was not found: choose a VISA I/O resource from the list."));
  Child<CResourceCombo>(&dialog, "ResourceList")->setCurrentIndex(0);
  EXPECT_TRUE(Child<QLabel>(&dialog, "StatusText")->text().isEmpty());
}

// Top to bottom: the resource list, the range choice, Start, End, then the
// transfer button and Close; Start and End only while they can be typed in.
TEST_F(CobbetTransferKeys, TabRunsTopToBottomWithStartBeforeEnd) {
  struct Case {
    const char* name;
    bool partial;
    std::vector<std::string> chain;
  };
  const Case cases[] = {
      {"all", false,
       {"ResourceList", "AllButton", "TransferButton",
        "CancelButton", "ResourceList"}},
      {"partial", true,
       {"ResourceList", "PartialButton", "StartEdit",
        "EndEdit", "TransferButton", "CancelButton",
        "ResourceList"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
    if (c.partial) Child<QRadioButton>(&dialog, "PartialButton")->click();
    Open(dialog);
    std::vector<std::string> seen{FocusName()};
    for (std::size_t i = 1; i < c.chain.size(); ++i) {
      Press(QApplication::focusWidget(), Qt::Key_Tab);
      seen.push_back(FocusName());
    }
    EXPECT_EQ(seen, c.chain);
  }
}

TEST_F(CobbetTransferKeys, TheLabelsShortcutsReachTheirFields) {
  struct Case {
    Qt::Key key;
    const char* field;
  };
  const Case cases[] = {
      {Qt::Key_S, "StartEdit"}, {Qt::Key_E, "EndEdit"}, {Qt::Key_R, "ResourceList"}, {Qt::Key_P, "PartialButton"}};
  CDlgTransfer dialog(ETransferDirection::kDownload, *app_);
  Child<QRadioButton>(&dialog, "PartialButton")->click();
  Open(dialog);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Child<QPushButton>(&dialog, "CancelButton")->setFocus();
    Press(&dialog, c.key, Qt::AltModifier);
    EXPECT_EQ(FocusName(), c.field);
  }
}

// The room a line edit gives its text, as its style draws it.
int TextRoom(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  return contents.width() - margins.left() - margins.right() - 4;  // the edit's own 2 px each side
}

TEST_F(CobbetTransferKeys, AtItsMinimumSizeNothingIsCut) {
  for (ETransferDirection direction : {ETransferDirection::kUpload, ETransferDirection::kDownload}) {
    CDlgTransfer dialog(direction, *app_);
    Child<QRadioButton>(&dialog, "PartialButton")->click();
    Open(dialog);
    dialog.resize(1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.size() == dialog.minimumSize(); }, 5000))
        << dialog.width() << "x" << dialog.height();
    QApplication::processEvents();
    for (const char* name : {"StartEdit", "EndEdit"}) {
      auto* edit = Child<CValueEdit>(&dialog, name);
      EXPECT_GE(TextRoom(edit), edit->fontMetrics().horizontalAdvance(QStringLiteral("99"))) << name;
    }
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
      if (!child->isVisible() || child->isWindow()) continue;
      const std::string what = child->metaObject()->className() + std::string(" ") +
                               child->objectName().toStdString() +
                               (qobject_cast<QLabel*>(child) ? " " + qobject_cast<QLabel*>(child)->text().toStdString()
                                                             : std::string());
      const QSize least = child->minimumSizeHint();
      EXPECT_GE(child->width(), least.width()) << what;
      const auto* label = qobject_cast<QLabel*>(child);
      EXPECT_GE(child->height(), label && label->wordWrap() ? label->heightForWidth(label->width()) : least.height())
          << what;
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
  }
}

// The way out reads Close while nothing runs, Cancel while a transfer runs.
TEST_F(CobbetTransferKeys, TheWayOutReadsCloseUnlessATransferRuns) {
  FillDistinct();
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  auto* out = Child<QPushButton>(&dialog, "CancelButton");
  EXPECT_EQ(out->text(), QStringLiteral("&Close"));
  vek::test::CLoadGate gate;
  gate.HoldAt(load_, "BACK:SMEM:NSEL 3");
  dialog.OnTransfer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Reached(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return out->text() == QStringLiteral("&Cancel"); }, 5000));
  gate.Release();
  ASSERT_NO_FATAL_FAILURE(WaitForEnd(dialog));
  EXPECT_EQ(prompt_.Shown().back().Text, u"Transfer has completed.");
  EXPECT_EQ(out->text(), QStringLiteral("&Close"));
}

// A refused transfer says why in the dialog and empties the bar of the last
// transfer, which would otherwise look like this one's result.
TEST_F(CobbetTransferKeys, ARefusedTransferSaysWhyAndEmptiesTheProgressBar) {
  struct Case {
    const char* name;
    int start, end;
    bool selectNone;
    QString reason;
    const char* endText = nullptr;  // typed into End instead of `end`
  };
  const Case cases[] = {
      {"reversed", 9, 3, false, QStringLiteral("Start 9 is after End 3.")},
      {"no resource", 0, 0, true, QStringLiteral("Choose a VISA I/O resource first.")},
      {"out of range", 0, 0, true, QStringLiteral("End Memory#: 0 to 99"), "120"},
  };
  FillDistinct();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
    PickRange(dialog, 0, 1);
    ASSERT_NO_FATAL_FAILURE(Transfer(dialog));
    auto* bar = Child<QProgressBar>(&dialog, "Progress");
    ASSERT_EQ(bar->value(), bar->maximum());
    prompt_.Clear();

    Child<CValueEdit>(&dialog, "StartEdit")->SetInt(c.start);
    Child<CValueEdit>(&dialog, "EndEdit")->SetInt(c.end);
    if (c.endText) Child<CValueEdit>(&dialog, "EndEdit")->setText(QString::fromLatin1(c.endText));
    if (c.selectNone) Child<CResourceCombo>(&dialog, "ResourceList")->setCurrentIndex(-1);
    dialog.OnTransfer();
    EXPECT_FALSE(dialog.IsBusy());
    EXPECT_EQ(prompt_.Beeps(), 1);
    EXPECT_TRUE(prompt_.Shown().empty());
    EXPECT_EQ(Child<QLabel>(&dialog, "StatusText")->text().toStdString(), c.reason.toStdString());
    EXPECT_EQ(bar->value(), bar->minimum());

    // A transfer that starts clears the reason.
    if (!c.selectNone) {
      Child<CValueEdit>(&dialog, "StartEdit")->SetInt(c.end);
      dialog.OnTransfer();
      EXPECT_EQ(Child<QLabel>(&dialog, "StatusText")->text(), QString());
      ASSERT_NO_FATAL_FAILURE(WaitForEnd(dialog));
    }
  }
}

// A character a range field cannot take is refused in the dialog's own line,
// which the user sees whatever the dialog lies over.
TEST_F(CobbetTransferKeys, ACharacterTheRangeCannotTakeIsRefusedInTheDialog) {
  CDlgTransfer dialog(ETransferDirection::kUpload, *app_);
  Open(dialog);
  Child<QRadioButton>(&dialog, "PartialButton")->click();
  auto* end = Child<CValueEdit>(&dialog, "EndEdit");
  end->setFocus();
  end->selectAll();
  QTest::keyClicks(end, QStringLiteral("1.5"));
  EXPECT_EQ(prompt_.Beeps(), 1);
  auto* status = Child<QLabel>(&dialog, "StatusText");
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(status->text().contains(QStringLiteral("\".\" cannot be typed here"))) << status->text().toStdString();
}

}  // namespace
