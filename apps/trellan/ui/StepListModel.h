#pragma once
// CStepListModel: the step list as a model over the program's own steps. Row
// texts are not stored: the view asks and the model answers from the step,
// so a program of 1024 steps costs nothing until rows are shown.
#include <QAbstractTableModel>

#include "appcommon/LocaleInfo.h"
#include "trellan/AppOptions.h"

namespace vek::trellan {

class CProgram;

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

  // Around changes of the program's steps, so views keep their selection on
  // the same steps.
  void BeginInsert(int first, int count) { beginInsertRows({}, first, first + count - 1); }
  void EndInsert() { endInsertRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void StepsChanged();

 private:
  CProgram* m_Program = nullptr;
  DWORD m_ModelType = 0;
  app::CLocaleInfo m_Separators;
};

}  // namespace vek::trellan
