/*
 * Lets the user pick or type a VISA resource, checks the instrument behind it and shows the
 * identity the check returned. The constructor runs a first search and shows the stored identity;
 * each opening of the list searches again. A successful check is held together with the name it
 * was made on, and OnApply compares that name with the chosen one before it stores limits and
 * identity. Searches and checks run on the window's thread, so the page does not respond until
 * they return.
 */
#include "PagePrefInstr.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <array>

#include "appcommon/Prompt.h"
#include "appcommon/ResourceList.h"
#include "appwidgets/QtText.h"
#include "appwidgets/WaitCursor.h"

namespace vek::trellan {
namespace {

// The order must match the values array in ShowIdentity, which fills the rows by index.
constexpr std::array<const char*, 4> kIdentityRows{"Vendor", "Model", "S/N", "Version"};

}  // namespace

CPagePrefInstr::CPagePrefInstr(CAppOptions& options, QWidget* parent)
    : app::CValidatePropPage(tr("Instruments"), parent),
      m_Options(options),
      m_Search(app::SearchInstrumentResources),
      m_Check(new QPushButton(tr("&Check Instrument"), this)),
      m_Identity(new QTreeWidget(this)),
      m_Resource(new app::CResourceCombo(this)),
      m_NoneFound(new QLabel(NoneFoundText(), this)) {
  // The names tests find the controls by.
  m_Resource->setObjectName(QStringLiteral("ResourceList"));
  m_Check->setObjectName(QStringLiteral("CheckButton"));
  m_Identity->setObjectName(QStringLiteral("IdentityList"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  auto* intro = new QLabel(
      tr("You can set VISA I/O Resource string that represents your instrument's I/O route.  By clicking the Check "
         "Instrument button, the editor input ranges will be updated to match with the actual instrument to be "
         "controlled."),
      this);
  intro->setWordWrap(true);
  auto* resourceLabel = new QLabel(tr("VISA I/O Resource"), this);
  resourceLabel->setBuddy(m_Resource);
  m_Resource->setMinimumContentsLength(28);
  m_Resource->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_Resource->setEditable(true);
  // With another policy Enter would add typed text to the list, and OnDropdownResource would then
  // take it for a found resource instead of a typed one.
  m_Resource->setInsertPolicy(QComboBox::NoInsert);
  m_NoneFound->setObjectName(QStringLiteral("NoneFoundNote"));
  m_NoneFound->setWordWrap(true);
  m_NoneFound->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_NoneFound->hide();
  auto* serialNote = new QLabel(
      tr("If using ASRL (RS232), make sure to set instrument comm settings as shown below:\n\n"
         "VEK-6T - 19200bps/N/8/2/AckOFF\nVEK-Y - 19200bps/N/8/1"),
      this);
  serialNote->setWordWrap(true);

  m_Identity->setColumnCount(2);
  m_Identity->setHeaderLabels({tr("Item"), tr("Value")});
  m_Identity->setRootIsDecorated(false);
  m_Identity->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Identity->setSortingEnabled(false);
  m_Identity->header()->setSectionsClickable(false);
  m_Identity->setColumnWidth(0, 100);
  m_Identity->setColumnWidth(1, 160);
  for (const char* row : kIdentityRows) m_Identity->addTopLevelItem(new QTreeWidgetItem({tr(row), QString()}));
  // Room for the four rows, one spare row and the header. The row height is measured on row 0, so
  // the rows must be added first.
  m_Identity->setMinimumHeight(m_Identity->sizeHintForRow(0) * 5 + m_Identity->header()->sizeHint().height());

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon, 0, 0, Qt::AlignTop);
  layout->addWidget(intro, 0, 1, 1, 2);
  layout->addWidget(resourceLabel, 1, 1, 1, 2);
  layout->addWidget(m_Resource, 2, 1);
  layout->addWidget(m_Check, 2, 2);
  layout->addWidget(m_NoneFound, 3, 1, 1, 2);
  layout->addWidget(serialNote, 4, 1, 1, 2);
  layout->addWidget(m_Identity, 5, 1, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(5, 1);

  connect(m_Resource, &app::CResourceCombo::DroppingDown, this, &CPagePrefInstr::OnDropdownResource);
  connect(m_Resource, &QComboBox::currentIndexChanged, this, &CPagePrefInstr::OnSelchangeResource);
  // Typing need not change the index, so the edit text has its own connection; the Check button
  // follows both.
  connect(m_Resource, &QComboBox::editTextChanged, this, &CPagePrefInstr::OnSelchangeResource);
  connect(m_Check, &QPushButton::clicked, this, &CPagePrefInstr::OnCheckInstrument);

  // This first search uses the default function, since SetResourceSearch can only be called once
  // the page exists; a search set later takes effect when the list is next opened.
  OnDropdownResource();
  ShowIdentity({m_Options.Vendor, m_Options.Model, m_Options.SN, m_Options.Version});
}

QString CPagePrefInstr::NoneFoundText() {
  return tr(
      "No instrument was found. Switch it on, connect it and open the list again; for an instrument on "
      "the network type its VISA resource name, for example TCPIP0::192.0.2.5::5025::SOCKET, and click "
      "Check Instrument.");
}

QString CPagePrefInstr::ChosenResource() const { return m_Resource->currentText().trimmed(); }

void CPagePrefInstr::OnDropdownResource() {
  // A name the user typed survives the new search; a choice from the list
  // goes back to the stored resource.
  const QString chosen = ChosenResource();
  // Compared with the list as it was before the new search. MatchFixedString ignores case, so
  // typing "asrl1::instr" over a listed "ASRL1::INSTR" counts as a choice from the list. On the
  // first call the box is empty and nothing counts as typed.
  const bool typed = !chosen.isEmpty() && m_Resource->findText(chosen, Qt::MatchFixedString) < 0;
  std::vector<std::u16string> resources;
  {
    app::CWaitCursor wait;
    if (m_Search) resources = m_Search();
  }
  // Clearing and refilling would run OnSelchangeResource for each change of index or text; it is
  // called once at the end instead.
  const QSignalBlocker block(m_Resource);
  m_Resource->clear();
  for (const std::u16string& name : resources) m_Resource->addItem(app::ToQString(name));
  const int stored = app::FindResourceByPrefix(resources, m_Options.IoResource);
  // The index is set before the edit text, because setting it replaces the text. A negative index
  // selects nothing and leaves the field free for the name set below.
  m_Resource->setCurrentIndex(typed ? -1 : stored);
  // A stored name the search does not find (an instrument on the network)
  // is still shown.
  if (typed)
    m_Resource->setEditText(chosen);
  else if (stored < 0)
    m_Resource->setEditText(app::ToQString(m_Options.IoResource));
  if (resources.empty()) {
    // Nothing to find when the VISA library itself cannot be created: that
    // is the cause to show, not a switched-off instrument.
    const std::u16string problem = app::ResourceSearchProblem();
    m_NoneFound->setText(problem.empty() ? NoneFoundText() : app::ToQString(problem));
  }
  m_NoneFound->setVisible(resources.empty());
  OnSelchangeResource();
}

void CPagePrefInstr::OnSelchangeResource() { m_Check->setEnabled(!ChosenResource().isEmpty()); }

void CPagePrefInstr::OnCheckInstrument() {
  const QString resource = ChosenResource().left(static_cast<int>(kMaxResourceName));
  if (resource.isEmpty()) return;
  INSTRUMENTCHECK result;
  {
    // The block ends the wait cursor before an error prompt can open.
    app::CWaitCursor wait;
    result = CInstrumentCheck(m_Factory).Run(app::FromQString(resource));
  }
  if (!result.Succeeded) {
    // The rows no longer name an instrument that did not answer now; the
    // stored identity stays until a check succeeds and is confirmed.
    ShowIdentity({});
    // Otherwise OnApply could still store the limits of an earlier successful check on the same
    // resource.
    m_Checked.reset();
    app::Prompt().Message(result.Error, app::EPromptButtons::Ok, app::EPromptIcon::Error);
    return;
  }
  // Shown before the move below, which gives up the contents of result.
  ShowIdentity(result.Identity);
  m_Checked = std::move(result);
  m_CheckedResource = resource;
}

// Writes the value column only, by row index. An empty identity blanks all four rows, which is how
// a failed check clears them.
void CPagePrefInstr::ShowIdentity(const INSTRUMENTIDENTITY& identity) {
  const std::array<const std::u16string*, 4> values{&identity.Vendor, &identity.Model, &identity.SN, &identity.Version};
  for (int i = 0; i < static_cast<int>(values.size()); ++i)
    m_Identity->topLevelItem(i)->setText(1, app::ToQString(*values[static_cast<std::size_t>(i)]));
}

void CPagePrefInstr::OnApply() {
  // Without a name the stored resource stays (the list may simply not have
  // found the instrument this time).
  if (const QString resource = ChosenResource(); !resource.isEmpty()) {
    m_Options.IoResource = app::FromQString(resource);
    // The names must be equal, including case. If the check ran on resource A and the field now
    // holds B, only the name B is stored, and the limits and identity in the options stay as they
    // were.
    if (m_Checked && resource == m_CheckedResource) {
      m_Options.InstrLimits = m_Checked->Limits;
      StoreIdentity(m_Checked->Identity, m_Options);
    }
  }
  // Runs for an empty name too, so a confirmed sheet always ends in a save.
  m_Options.Save();
}

}  // namespace vek::trellan
