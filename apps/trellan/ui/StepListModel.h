#pragma once
// CStepListModel: the step list as a model over the program's own steps. Row
// texts are not stored: the view asks and the model answers from the step,
// so a program of 1024 steps costs nothing until rows are shown.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <vector>

#include "appcommon/LocaleInfo.h"
#include "trellan/AppOptions.h"
#include "trellan/EditRules.h"

namespace vek::trellan {

class CProgram;

// One column of the step list: its title and its width in pixels. The one
// table of them; the list view takes its widths from here.
struct STEPCOLUMN {
  const char* Title;
  int Width;
};
const STEPCOLUMN& StepColumn(int column);

class CStepListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CStepListModel(QObject* parent = nullptr);

  // The program shown (null: none) and the model type the texts depend on.
  void SetProgram(CProgram* program, DWORD modelType);
  CProgram* Program() const { return m_Program; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The row changes of the step commands: the editing rules' own, told to
  // the views as row changes, so a view keeps its selection on the same
  // steps. Each answers as its rule does.
  // A new default step before row (the end for the end marker or -1); false
  // when refused (the fast program, or the 256 shared steps reached).
  bool InsertStep(CXmlDocData& data, int row);
  // The row to select afterwards, or -1 when nothing was deleted.
  int DeleteSteps(const std::vector<int>& rows);
  // The number of steps overwritten.
  int PasteOverwrite(const CStepContainer& clipboard, int firstRow);
  PASTERESULT PasteInsert(CXmlDocData& data, const CStepContainer& clipboard, int firstRow);

  void StepsChanged();
  // Only the values of rows first to last changed (Fill): the view repaints
  // that column of those rows alone.
  void StepValuesChanged(int first, int last);

 private:
  CProgram* m_Program = nullptr;
  DWORD m_ModelType = 0;
  app::CLocaleInfo m_Separators;
};

// Draws the step list's cells as plain text on the row's background: the
// list shows short texts in columns sized for them, so no eliding or item
// layout is needed, and scrolling through 1024 steps stays cheap.
class CStepItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace vek::trellan
