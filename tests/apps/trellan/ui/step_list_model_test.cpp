// The step list model's row commands: each changes the program as its editing
// rule does and tells the views exactly which rows came, went or changed, so
// a view's selection stays on the same steps.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "StepListModel.h"
#include "trellan/EditRules.h"
#include "trellan/XmlDocData.h"

namespace {

using namespace vek::trellan;

class StepListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Data.ResetPrograms();
    m_Model.SetProgram(&Program(1), 0);
  }

  CProgram& Program(int number) { return *m_Data.GetProgram(number); }
  void AddSteps(CStepContainer& steps, int count, float firstValue = 0.0f) {
    for (int i = 0; i < count; ++i) {
      auto step = std::make_unique<STEPDATA>();
      step->Value = firstValue + static_cast<float>(i);
      steps.Add(std::move(step));
    }
  }
  // The rows of the one rowsInserted signal, or {-1, -1}.
  static std::pair<int, int> InsertedRows(const QSignalSpy& spy) {
    if (spy.count() != 1) return {-1, -1};
    return {spy.at(0).at(1).toInt(), spy.at(0).at(2).toInt()};
  }

  CXmlDocData m_Data;
  CStepListModel m_Model;
};

TEST_F(StepListModelTest, InsertTellsTheRowItsRulePutTheStepAt) {
  AddSteps(Program(1).Steps, 3, 10.0f);
  struct Case {
    int Row;
    int At;
  };
  // Before a step, before the end marker, with nothing selected.
  for (const Case c : {Case{1, 1}, Case{4, 4}, Case{-1, 5}}) {
    const int rowsBefore = m_Model.rowCount();
    QSignalSpy inserted(&m_Model, &QAbstractItemModel::rowsInserted);
    ASSERT_TRUE(m_Model.InsertStep(m_Data, c.Row)) << c.Row;
    EXPECT_EQ(m_Model.rowCount(), rowsBefore + 1) << c.Row;
    EXPECT_EQ(InsertedRows(inserted), std::make_pair(c.At, c.At)) << c.Row;
    EXPECT_EQ(Program(1).Steps.GetAt(c.At)->Value, STEPDATA().Value) << c.Row;
  }
  EXPECT_EQ(m_Model.rowCount(), 6 + 1);  // and the end marker
}

TEST_F(StepListModelTest, RefusedInsertsAndPastesChangeNoRow) {
  AddSteps(Program(2).Steps, kNspStepBudget);  // programs 1 to 10 are full
  CStepContainer clipboard;
  AddSteps(clipboard, 2);
  QSignalSpy inserted(&m_Model, &QAbstractItemModel::rowsInserted);
  EXPECT_FALSE(m_Model.InsertStep(m_Data, 0));
  const PASTERESULT pasted = m_Model.PasteInsert(m_Data, clipboard, 0);
  EXPECT_EQ(pasted.Inserted, 0);
  EXPECT_TRUE(pasted.LimitReached);
  EXPECT_EQ(m_Model.PasteOverwrite(clipboard, 0), 0);  // only the end marker: nothing to overwrite
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(Program(1).Steps.GetCount(), 0);

  m_Model.SetProgram(&Program(11), 0);  // the fast program takes no inserts
  EXPECT_FALSE(m_Model.InsertStep(m_Data, 0));
  EXPECT_EQ(inserted.count(), 0);
}

TEST_F(StepListModelTest, PasteInsertAnnouncesOnlyTheStepsThatFit) {
  AddSteps(Program(1).Steps, 2);
  AddSteps(Program(2).Steps, kNspStepBudget - 5);  // room for 3 more
  CStepContainer clipboard;
  AddSteps(clipboard, 4, 100.0f);
  QSignalSpy inserted(&m_Model, &QAbstractItemModel::rowsInserted);
  const PASTERESULT result = m_Model.PasteInsert(m_Data, clipboard, 1);
  EXPECT_EQ(result.Inserted, 3);
  EXPECT_TRUE(result.LimitReached);
  EXPECT_EQ(InsertedRows(inserted), std::make_pair(1, 3));
  EXPECT_EQ(Program(1).Steps.GetAt(1)->Value, 100.0f);
  EXPECT_EQ(Program(1).Steps.GetAt(3)->Value, 102.0f);
  EXPECT_EQ(Program(1).Steps.GetAt(4)->Value, 1.0f);
}

TEST_F(StepListModelTest, OverwriteRepaintsTheWrittenRowsAndDeleteResets) {
  AddSteps(Program(1).Steps, 5);
  CStepContainer clipboard;
  AddSteps(clipboard, 2, 50.0f);
  QSignalSpy changed(&m_Model, &QAbstractItemModel::dataChanged);
  EXPECT_EQ(m_Model.PasteOverwrite(clipboard, 3), 2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 3);
  EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 4);
  EXPECT_EQ(Program(1).Steps.GetAt(4)->Value, 51.0f);

  QSignalSpy reset(&m_Model, &QAbstractItemModel::modelReset);
  EXPECT_EQ(m_Model.DeleteSteps({4, 1, 5}), 1);  // the end marker is no step
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(Program(1).Steps.GetCount(), 3);
  EXPECT_EQ(m_Model.rowCount(), 4);
  EXPECT_EQ(m_Model.DeleteSteps({7}), -1);  // nothing there
}

}  // namespace
