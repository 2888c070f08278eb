#pragma once
// CFormMemData: one memory's settings as a read-only table of 36 rows
// (settings, other settings, the A/B/C presets) with coloured section and
// heading rows. CMemDataModel holds the snapshot the form shows; the form
// fills it again after Paste As Overwrite, New, Open and a download.
#include <QAbstractTableModel>
#include <QTableView>
#include <array>

#include "appwidgets/ValidateBases.h"
#include "cobbet/StoreMem.h"

namespace vek::cobbet {

class CCobbetApp;

class CMemDataModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kRows = 36;
  static constexpr int kColumns = 4;

  explicit CMemDataModel(QObject* parent = nullptr);

  // Writes the record's values into the cells; null clears them.
  void FillList(const STOREMEM* memory);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::array<std::array<QString, kColumns>, kRows> m_Cells;
  std::array<std::array<QString, kColumns>, kRows> m_Tips;  // empty: no tooltip
};

// The list control of the form.
class CMemDataPane : public QTableView {
  Q_OBJECT

 public:
  explicit CMemDataPane(QWidget* parent = nullptr);
};

class CFormMemData : public app::CValidateFormView {
  Q_OBJECT

 public:
  explicit CFormMemData(CCobbetApp& app, QWidget* parent = nullptr);

  // Fills the table from the record of the form's memory and shows it.
  void OnInitialUpdate() override;
  void FillList();

 private:
  CCobbetApp& m_App;
  CMemDataModel* m_Model;
  CMemDataPane* m_Pane;
};

}  // namespace vek::cobbet
