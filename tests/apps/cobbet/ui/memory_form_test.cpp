// The memory form shows the whole memo: line breaks visible in its cell, the
// whole text as the cell's tooltip, and a column the user widened stays wide
// when another memory is picked.
#include <gtest/gtest.h>

#include "CobbetUiFixture.h"

#include <QHeaderView>
#include <QTest>

#include "FormMemData.h"
#include "testsupport/child.h"

namespace {

using namespace vek::cobbet;
using vek::test::Child;

class CobbetMemoryForm : public vek::test::CobbetWindows {
 protected:
  static constexpr int kMemoRow = 2;
  QVariant MemoCell(int role) const {
    return Child<CMemDataModel>(frame_->MemoryForm(), "Model")->index(kMemoRow, 1).data(role);
  }
  // The form's header as it is now: the form may be made anew for each memory.
  QHeaderView* Header() const { return Child<CMemDataPane>(frame_->MemoryForm(), "Pane")->horizontalHeader(); }
};

TEST_F(CobbetMemoryForm, TheMemoCellShowsLineBreaksAndTipsTheWholeMemo) {
  struct Case {
    const char* name;
    std::u16string memo;
    QString shown;
  };
  const Case cases[] = {
      {"two lines", u"Cell 4\nrest 1 h", QStringLiteral("Cell 4\u21B5rest 1 h")},
      {"carriage return and line feed", u"a\r\nb\rc", QStringLiteral("a\u21B5b\u21B5c")},
      {"wider than its column", u"Discharge at 2 A until 10.5 V, then rest for an hour before the next cycle",
       QStringLiteral("Discharge at 2 A until 10.5 V, then rest for an hour before the next cycle")},
      {"plain", u"Battery", QStringLiteral("Battery")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memory(7).Memo = c.memo;
    Select(QStringLiteral("6"));
    Select(QStringLiteral("7"));
    EXPECT_EQ(MemoCell(Qt::DisplayRole).toString().toStdString(), c.shown.toStdString());
    EXPECT_EQ(MemoCell(Qt::ToolTipRole).toString().toStdString(), QString::fromStdU16String(c.memo).toStdString());
  }
}

TEST_F(CobbetMemoryForm, AWidenedColumnStaysWideForTheNextMemory) {
  Select(QStringLiteral("3"));
  frame_->show();
  const int wider = Header()->sectionSize(1) + 150;
  Header()->resizeSection(1, wider);
  Select(QStringLiteral("4"));
  EXPECT_EQ(Header()->sectionSize(1), wider);
  Select(QStringLiteral("Memories"));
  Select(QStringLiteral("5"));
  EXPECT_EQ(Header()->sectionSize(1), wider);
}

}  // namespace
