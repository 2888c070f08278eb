/*
 * Describes the memory table as data: each row has a label, a kind and up to three cells that name
 * the STOREMEM member their text comes from. The model walks that list twice: its constructor
 * writes the fixed texts, and FillList turns the members of one record into strings. The view is
 * then served from those strings, so a change in the record shows only after another FillList. The
 * form joins document, model and view, and keeps the column widths in the application, where the
 * next form finds them.
 */
#include "FormMemData.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>
#include <QVBoxLayout>
#include <cmath>

#include "CobbetApp.h"
#include "appcommon/LocaleInfo.h"
#include "text/number_text.h"
#include "appcommon/WideText.h"
#include "appwidgets/QtText.h"

namespace vek::cobbet {
namespace {

// The kind of a row decides its colours in data(): plain rows keep the view's own, the other two
// are drawn in shades of the highlight.
enum class ERowKind { kPlain, kSection, kHeading };
enum class ECell { kEmpty, kText, kField, kFloat, kPreset, kInt };

// Where a cell's text comes from.
struct CELL {
  // Kind tells which pointer below is set; kPreset needs two, Block and then Preset. The others
  // stay null and must not be followed.
  ECell Kind = ECell::kEmpty;
  const char16_t* Text = nullptr;                    // kText
  std::u16string STOREMEM::*Field = nullptr;         // kField
  float STOREMEM::*Number = nullptr;                 // kFloat
  STOREPRESET STOREMEM::*Block = nullptr;            // kPreset
  float STOREPRESET::*Preset = nullptr;
  int STOREMEM::*Integer = nullptr;                  // kInt
};

struct ROW {
  const char16_t* Label;
  ERowKind Kind;
  // Cells left out of an initialiser stay kEmpty: a heading given only "Settings" leaves its last
  // two columns blank.
  std::array<CELL, 3> Cells;
};

// These helpers fill CELL by position, so a member added or moved inside CELL means that the lists
// below must be changed with it.
CELL Text(const char16_t* text) { return {ECell::kText, text}; }
CELL Field(std::u16string STOREMEM::*field) { return {ECell::kField, nullptr, field}; }
CELL Number(float STOREMEM::*number) { return {ECell::kFloat, nullptr, nullptr, number}; }
CELL Preset(STOREPRESET STOREMEM::*block, float STOREPRESET::*value) {
  return {ECell::kPreset, nullptr, nullptr, nullptr, block, value};
}
CELL Integer(int STOREMEM::*value) { return {ECell::kInt, nullptr, nullptr, nullptr, nullptr, nullptr, value}; }

constexpr const char16_t* kDash = u"-";

// Appends one heading and four value rows for the preset block that b points to. Three calls give
// 15 rows, which with the 21 listed in Rows() make the 36 of kRows.
void AddPresetRows(std::vector<ROW>& rows, const char16_t* heading, STOREPRESET STOREMEM::*b) {
  rows.push_back({heading, ERowKind::kHeading, {Text(u"LOW"), Text(u"MEDium"), Text(u"HIGH")}});
  rows.push_back({u"Current[A]", ERowKind::kPlain,
                  {Preset(b, &STOREPRESET::Curr_L), Preset(b, &STOREPRESET::Curr_M), Preset(b, &STOREPRESET::Curr_H)}});
  rows.push_back({u"Power[W]", ERowKind::kPlain,
                  {Preset(b, &STOREPRESET::Pow_L), Preset(b, &STOREPRESET::Pow_M), Preset(b, &STOREPRESET::Pow_H)}});
  // The medium voltage preset is not shown.
  rows.push_back({u"Voltage[V]", ERowKind::kPlain,
                  {Preset(b, &STOREPRESET::Volt_L), Text(kDash), Preset(b, &STOREPRESET::Volt_H)}});
  rows.push_back({u"Conductance[S]", ERowKind::kPlain,
                  {Preset(b, &STOREPRESET::Cond_L), Preset(b, &STOREPRESET::Cond_M), Preset(b, &STOREPRESET::Cond_H)}});
}

const std::vector<ROW>& Rows() {
  // Built on the first call and shared by all models afterwards. The loops over kRows index it
  // without a bounds check, so the number of rows here and kRows must change together.
  static const std::vector<ROW> rows = [] {
    std::vector<ROW> r{
        {u"Default", ERowKind::kSection, {}},
        {u"Item", ERowKind::kHeading, {Text(u"Settings")}},
        {u"Memo", ERowKind::kPlain, {Field(&STOREMEM::Memo)}},
        {u"Mode", ERowKind::kPlain, {Field(&STOREMEM::Mode)}},
        {u"C Range", ERowKind::kPlain, {Field(&STOREMEM::Crange)}},
        {u"V Range", ERowKind::kPlain, {Field(&STOREMEM::Vrange)}},
        {u"Item", ERowKind::kHeading, {Text(u"Settings"), Text(u"Protection"), Text(u"Action")}},
        {u"Current[A]", ERowKind::kPlain,
         {Number(&STOREMEM::Curr), Number(&STOREMEM::CurrProtect), Field(&STOREMEM::CurrProtectAction)}},
        {u"Power[W]", ERowKind::kPlain,
         {Number(&STOREMEM::Pow), Number(&STOREMEM::PowProtect), Field(&STOREMEM::PowProtectAction)}},
        {u"Voltage[V]", ERowKind::kPlain, {Number(&STOREMEM::Volt), Number(&STOREMEM::VoltProtect), Text(kDash)}},
        {u"Conductance[S]", ERowKind::kPlain, {Number(&STOREMEM::Cond), Text(kDash), Text(kDash)}},
        {u"Other Settings", ERowKind::kSection, {}},
        {u"Item", ERowKind::kHeading, {Text(u"Settings")}},
        {u"Soft Start Time[s]", ERowKind::kPlain, {Number(&STOREMEM::SoftStartTime)}},
        {u"Count Time", ERowKind::kPlain, {Integer(&STOREMEM::CountTime)}},
        {u"Response", ERowKind::kPlain, {Integer(&STOREMEM::Response)}},
        {u"Slew Rate[A/us]", ERowKind::kPlain, {Number(&STOREMEM::SlewRate)}},
        {u"Pulse(Freq)", ERowKind::kPlain, {Number(&STOREMEM::PulseFreq)}},
        {u"Pulse(Duty)", ERowKind::kPlain, {Number(&STOREMEM::PulseDuty)}},
        {u"InputTime[s]", ERowKind::kPlain, {Number(&STOREMEM::InputTime)}},
        {u"ABC Memories", ERowKind::kSection, {}},
    };
    AddPresetRows(r, u"A Memory", &STOREMEM::A);
    AddPresetRows(r, u"B Memory", &STOREMEM::B);
    AddPresetRows(r, u"C Memory", &STOREMEM::C);
    return r;
  }();
  return rows;
}

// "%.4f" in the user's separators.
QString ShowNumber(float value, const app::CLocaleInfo& locale) {
  return app::ToQString(locale.ToLocaleNumber(app::WidenAscii(text::FormatFixed(value, 4))));
}

QString CellText(const CELL& cell, const STOREMEM& m, const app::CLocaleInfo& locale) {
  switch (cell.Kind) {
    case ECell::kEmpty: return {};
    case ECell::kText: return app::ToQString(cell.Text);
    case ECell::kField: return app::ToQString(m.*cell.Field);
    case ECell::kFloat: return ShowNumber(m.*cell.Number, locale);
    // Two steps: Block picks the A, B or C presets inside the record, then Preset picks the value
    // inside that block.
    case ECell::kPreset: return ShowNumber((m.*cell.Block).*cell.Preset, locale);
    case ECell::kInt: return QString::number(m.*cell.Integer);
  }
  // Reached only if Kind holds a value outside the enumeration.
  return {};
}

// One visible mark for each line break (CR LF, LF or CR).
QString ShowLineBreaks(QString text) {
  const QString mark(QChar(0x21B5));
  // The pair must go first: with single characters replaced before it, "a\r\nb" would show two
  // marks for one break.
  text.replace(QStringLiteral("\r\n"), mark);
  text.replace(QLatin1Char('\n'), mark);
  text.replace(QLatin1Char('\r'), mark);
  return text;
}

// The section rows' background: the highlight colour darkened, blue less so.
QColor SectionColour(const QColor& h) {
  // Takes seven tenths, rounded. Blue gets 55 added beforehand: red 200 becomes 140, while blue
  // 200 becomes 255 * 0.7 = 178.5, rounded to 179.
  auto scale = [](int v) { return std::min(255, static_cast<int>(std::lround(v * 7 / 10.0))); };
  return QColor(scale(h.red()), scale(h.green()), scale(h.blue() + 55));
}

}  // namespace

// Column 0 takes the label and cell c goes to column c + 1. The dashes are fixed texts too, so
// they are written here and show even without a record.
CMemDataModel::CMemDataModel(QObject* parent) : QAbstractTableModel(parent) {
  const std::vector<ROW>& rows = Rows();
  for (int r = 0; r < kRows; ++r) {
    m_Cells[r][0] = app::ToQString(rows[static_cast<std::size_t>(r)].Label);
    // Headings stay; values come with FillList.
    for (int c = 0; c < 3; ++c) {
      const CELL& cell = rows[static_cast<std::size_t>(r)].Cells[static_cast<std::size_t>(c)];
      if (cell.Kind == ECell::kText) m_Cells[r][c + 1] = app::ToQString(cell.Text);
    }
  }
}

// Rewrites the value cells from the record without keeping the pointer. The locale object is made
// anew on each call, not held by the model.
void CMemDataModel::FillList(const STOREMEM* memory) {
  const app::CLocaleInfo locale;
  const std::vector<ROW>& rows = Rows();
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 3; ++c) {
      const CELL& cell = rows[static_cast<std::size_t>(r)].Cells[static_cast<std::size_t>(c)];
      // Fixed texts were written by the constructor and empty cells have nothing to show; skipping
      // them keeps the headings when memory is null.
      if (cell.Kind == ECell::kText || cell.Kind == ECell::kEmpty) continue;
      const QString text = memory ? CellText(cell, *memory, locale) : QString();
      // The memo may hold line breaks and be wider than its column: the cell
      // shows each break as a mark, its tooltip the whole memo.
      if (cell.Kind == ECell::kField && cell.Field == &STOREMEM::Memo) {
        // With a null record the text is empty, which removes the old tooltip as well.
        m_Tips[r][c + 1] = text;
        m_Cells[r][c + 1] = ShowLineBreaks(text);
      } else {
        m_Cells[r][c + 1] = text;
      }
    }
  // The table never changes its size, so telling the views that the whole range has new data is
  // enough; no model reset is needed.
  emit dataChanged(index(0, 0), index(kRows - 1, kColumns - 1));
}

// A table has no children: a valid parent is a cell, and Qt expects zero rows and columns below
// it.
int CMemDataModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRows; }
int CMemDataModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant CMemDataModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ERowKind kind = Rows()[static_cast<std::size_t>(index.row())].Kind;
  switch (role) {
    case Qt::DisplayRole: return m_Cells[index.row()][index.column()];
    case Qt::ToolTipRole: {
      // An empty tip is returned as an invalid QVariant, which Qt takes as no tooltip.
      const QString& tip = m_Tips[index.row()][index.column()];
      return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::BackgroundRole: {
      // The palette is read on each request rather than stored, so the colours follow a change of
      // the application palette.
      const QColor h = QApplication::palette().color(QPalette::Highlight);
      if (kind == ERowKind::kSection) return SectionColour(h);
      if (kind == ERowKind::kHeading) return h;
      return {};
    }
    case Qt::ForegroundRole:
      if (kind == ERowKind::kPlain) return {};
      return QApplication::palette().color(QPalette::HighlightedText);
    default: return {};
  }
}

// Gives empty titles, since the base class would number the columns. The header itself stays
// visible because the user drags its edges to set the widths.
QVariant CMemDataModel::headerData(int, Qt::Orientation, int role) const {
  return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
}

CMemDataPane::CMemDataPane(QWidget* parent) : QTableView(parent) {
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setShowGrid(false);
  verticalHeader()->hide();
  // Row height follows the font, with four pixels to spare.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
}

CFormMemData::CFormMemData(CCobbetApp& app, QWidget* parent)
    : app::CValidateFormView(parent), m_App(app), m_Model(new CMemDataModel(this)), m_Pane(new CMemDataPane(this)) {
  // The names tests find the controls by.
  m_Model->setObjectName(QStringLiteral("Model"));
  m_Pane->setObjectName(QStringLiteral("Pane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Pane);
  // The model comes before the widths: the header has no columns to size until it is set.
  m_Pane->setModel(m_Model);
  // The widths the user gave the columns last, else the first ones; the
  // last column fills the rest.
  std::array<int, CMemDataModel::kColumns - 1>& widths = m_App.MemoryFormColumnWidths();
  for (int c = 0; c < CMemDataModel::kColumns - 1; ++c) m_Pane->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
  m_Pane->horizontalHeader()->setStretchLastSection(true);
  // Connected after the stored widths are applied, so that setting up the form does not write them
  // back. The last column is left out because its width comes from stretching, and the stored
  // array has no slot for it.
  connect(m_Pane->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (column >= 0 && column < CMemDataModel::kColumns - 1)
      m_App.MemoryFormColumnWidths()[static_cast<std::size_t>(column)] = size;
  });
}

void CFormMemData::OnInitialUpdate() { FillList(); }

// The item number must be set before this runs, as it chooses the record. If the document returns
// null for it, the value cells go blank.
void CFormMemData::FillList() { m_Model->FillList(m_App.GetDocument().Memory(GetItemNumber())); }

}  // namespace vek::cobbet
