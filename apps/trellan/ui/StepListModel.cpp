/*
 * Serves a program's steps to Qt views, composing each cell's text on request. The editing calls
 * wrap the free rule functions of the same names: they tell the views what is about to change, let
 * the rule alter the program, then close the announcement. Nothing here watches the program, so
 * steps edited elsewhere must be followed by StepsChanged or StepValuesChanged.
 */
#include "StepListModel.h"

#include <QPainter>
#include <QSize>
#include <algorithm>
#include <array>

#include "appwidgets/QtText.h"
#include "trellan/EditRules.h"
#include "trellan/Program.h"

namespace vek::trellan {
namespace {

constexpr std::array<STEPCOLUMN, kColCount> kColumns{{
    {"Step#", 60}, {"Value", 80}, {"Time [h:min:s.ms]", 100}, {"Input", 50},
    {"Ramp", 50}, {"Trig", 50}, {"Pause", 50},
}};

}  // namespace

// The column is not checked: callers must pass 0 to kColCount - 1, as headerData makes sure of
// before it asks.
const STEPCOLUMN& StepColumn(int column) { return kColumns[static_cast<std::size_t>(column)]; }

CStepListModel::CStepListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CStepListModel::SetProgram(CProgram* program, DWORD modelType) {
  beginResetModel();
  m_Program = program;
  m_ModelType = modelType;
  endResetModel();
}

int CStepListModel::rowCount(const QModelIndex& parent) const {
  // In a table a valid parent is a cell, and cells have no children, hence zero.
  return parent.isValid() || !m_Program ? 0 : StepRowCount(*m_Program);
}

int CStepListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColCount;
}

QVariant CStepListModel::data(const QModelIndex& index, int role) const {
  if (!m_Program || !index.isValid()) return {};
  if (role == Qt::DisplayRole)
    return app::ToQString(StepCellText(*m_Program, index.row(), index.column(), m_ModelType, m_Separators));
  if (role == Qt::TextAlignmentRole && index.column() == kColValue)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant CStepListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColCount) return {};
  // The whole title as tooltip: at its 100 pixels the Time column shows its
  // values whole but not its title.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromLatin1(StepColumn(section).Title);
  if (role == Qt::SizeHintRole) return QSize(StepColumn(section).Width, 20);
  return {};
}

void CStepItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
  if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
  painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QVariant alignment = index.data(Qt::TextAlignmentRole);
  const int flags = alignment.isValid() ? alignment.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter);
  painter->drawText(option.rect.adjusted(4, 0, -4, 0), flags | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
}

bool CStepListModel::InsertStep(CXmlDocData& data, int row) {
  if (!m_Program || !CanInsertStep(data, *m_Program)) return false;
  // Views must learn the row before the step goes in, so the place is worked out first. The rule
  // gets the unresolved row and has to arrive at the same place.
  const int at = InsertPlace(*m_Program, row);
  beginInsertRows({}, at, at);
  trellan::InsertStep(data, *m_Program, row);
  endInsertRows();
  return true;
}

int CStepListModel::DeleteSteps(const std::vector<int>& rows) {
  if (!m_Program) return -1;
  // The rows may be scattered; one reset covers them all, where removals would need a begin and
  // end pair for each unbroken run. Views lose their selection, hence the row returned.
  beginResetModel();
  const int select = trellan::DeleteSteps(*m_Program, rows);
  endResetModel();
  return select;
}

int CStepListModel::PasteOverwrite(const CStepContainer& clipboard, int firstRow) {
  if (!m_Program) return 0;
  const int written = trellan::PasteOverwrite(*m_Program, clipboard, firstRow);
  if (written > 0) emit dataChanged(index(firstRow, 0), index(firstRow + written - 1, kColCount - 1));
  return written;
}

PASTERESULT CStepListModel::PasteInsert(CXmlDocData& data, const CStepContainer& clipboard, int firstRow) {
  if (!m_Program || !CanPasteInsert(*m_Program, clipboard, firstRow)) return {};
  // The range has to be announced before the rule runs, so the room is asked for first: 3 steps at
  // row 4 announce rows 4 to 6. With no room the range would run backwards (4 to 3), so nothing is
  // announced.
  const int count = PasteInsertRoom(data, clipboard);
  if (count > 0) beginInsertRows({}, firstRow, firstRow + count - 1);
  const PASTERESULT result = trellan::PasteInsert(data, *m_Program, clipboard, firstRow);
  if (count > 0) endInsertRows();
  return result;
}

void CStepListModel::StepsChanged() {
  const int rows = rowCount();
  if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, kColCount - 1));
}

void CStepListModel::StepValuesChanged(int first, int last) {
  // Clamped to existing rows: with 10 rows, -2 to 20 becomes 0 to 9. An empty list gives last =
  // -1, and no signal goes out.
  first = std::max(first, 0);
  last = std::min(last, rowCount() - 1);
  if (first <= last) emit dataChanged(index(first, kColValue), index(last, kColValue));
}

}  // namespace vek::trellan
