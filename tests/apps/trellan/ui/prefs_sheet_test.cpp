// The Preferences sheet on the offscreen platform against a virtual load: the
// resource list, the instrument check, and what OK and Cancel keep.
// The load's header names a member "slots": it comes before any Qt header.
#include "support/InstrumentSession.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "PagePrefInstr.h"
#include "SheetPreferences.h"
#include "appcommon/Prompt.h"
#include "testsupport/child.h"
#include "trellan/AppOptions.h"

namespace {

using vek::test::Child;

using namespace vek::trellan;

constexpr char16_t kLoadAlias[] = u"GPIB0::7::INSTR";
constexpr char16_t kDeadAlias[] = u"GPIB0::9::INSTR";

class PrefsSheetTest : public vek::test::InstrumentSession {
 protected:
  void SetUp() override {
    InstrumentSession::SetUp();
    StartLoad("6TA");
    vek::test::AddVisaAlias("GPIB0::7::INSTR", instrument_->Resource(), 1);
    vek::test::AddVisaAlias("GPIB0::9::INSTR", "TCPIP0::127.0.0.1::1::SOCKET", 1);
    // What an earlier check stored.
    m_Options.Load();
    m_Options.IoResource = kLoadAlias;
    m_Options.Vendor = u"OLD";
    m_Options.Model = u"VEK448T";
    m_Options.SN = u"0";
    m_Options.Version = u"0.99";
    m_Options.InstrLimits.ModelType = 16;
    m_Options.InstrLimits.MaxCurr = 12.5;
    m_Options.Save();
  }

  std::unique_ptr<CSheetPreferences> OpenSheet() {
    auto sheet = std::make_unique<CSheetPreferences>(m_Options);
    Page(*sheet).SetDriverFactory(Recording());
    sheet->show();
    return sheet;
  }
  static CPagePrefInstr& Page(CSheetPreferences& sheet) {
    return *Child<vek::trellan::CPagePrefInstr>(&sheet, "InstrumentsPage");
  }
  static QStringList Rows(CSheetPreferences& sheet) {
    QStringList rows;
    QTreeWidget* list = Child<QTreeWidget>(&Page(sheet), "IdentityList");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + "=" + list->topLevelItem(i)->text(1);
    return rows;
  }
  static void Choose(CSheetPreferences& sheet, const char16_t* resource) {
    QComboBox* list = Child<QComboBox>(&Page(sheet), "ResourceList");
    list->setCurrentIndex(list->findText(QString::fromUtf16(resource)));
  }
  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The options as the registry holds them now.
  static CAppOptions Stored() {
    CAppOptions stored;
    stored.Load();
    return stored;
  }

  vek::app::CRecordingPrompt m_Prompt;
  CAppOptions m_Options;
};

TEST_F(PrefsSheetTest, TheListOffersTheResourcesAndSelectsTheStoredOne) {
  auto sheet = OpenSheet();
  QComboBox* list = Child<QComboBox>(&Page(*sheet), "ResourceList");
  EXPECT_GE(list->findText(QStringLiteral("GPIB0::7::INSTR")), 0);
  EXPECT_GE(list->findText(QStringLiteral("GPIB0::9::INSTR")), 0);
  EXPECT_EQ(list->currentText(), QStringLiteral("GPIB0::7::INSTR"));
  EXPECT_TRUE(Child<QPushButton>(&Page(*sheet), "CheckButton")->isEnabled());
  EXPECT_THAT(Rows(*sheet), ::testing::ElementsAre("Vendor=OLD", "Model=VEK448T", "S/N=0", "Version=0.99"));
  EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Preferences"));

  // Opening the list searches again and reselects the stored resource.
  Choose(*sheet, kDeadAlias);
  Page(*sheet).OnDropdownResource();
  EXPECT_EQ(list->currentText(), QStringLiteral("GPIB0::7::INSTR"));
}

TEST_F(PrefsSheetTest, ACheckShowsTheInstrumentAndOnlyOkStoresIt) {
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "OK" : "Cancel");
    auto sheet = OpenSheet();
    calls_.Clear();
    Click(Child<QPushButton>(&Page(*sheet), "CheckButton"));
    EXPECT_TRUE(m_Prompt.Shown().empty());
    EXPECT_THAT(Rows(*sheet), ::testing::ElementsAre("Vendor=QUELMOR", "Model=VEK506TA", "S/N=QV000001", "Version=1.09"));
    EXPECT_EQ(calls_.Calls().back(), "Root.Close");
    // Nothing reaches the options before the sheet is confirmed.
    EXPECT_EQ(m_Options.Vendor, u"OLD");
    EXPECT_EQ(m_Options.InstrLimits.ModelType, 16u);
    Click(Child<QDialogButtonBox>(sheet.get(), "Buttons")
              ->button(confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel));
    EXPECT_FALSE(sheet->isVisible());
    for (const CAppOptions& options : {m_Options, Stored()}) {
      EXPECT_EQ(options.IoResource, kLoadAlias);
      EXPECT_EQ(options.Vendor, confirm ? u"QUELMOR" : u"OLD");
      EXPECT_EQ(options.Model, confirm ? u"VEK506TA" : u"VEK448T");
      EXPECT_EQ(options.SN, confirm ? u"QV000001" : u"0");
      EXPECT_EQ(options.Version, confirm ? u"1.09" : u"0.99");
      EXPECT_EQ(options.InstrLimits.ModelType, confirm ? 33u : 16u);
      EXPECT_DOUBLE_EQ(options.InstrLimits.MaxCurr, confirm ? 138.6 : 12.5);
      EXPECT_DOUBLE_EQ(options.InstrLimits.MaxTimeSlice, confirm ? 0.1 : Stored().InstrLimits.MaxTimeSlice);
    }
  }
}

TEST_F(PrefsSheetTest, AFailedCheckShowsTheErrorAndChangesNothing) {
  auto sheet = OpenSheet();
  Choose(*sheet, kDeadAlias);
  Click(Child<QPushButton>(&Page(*sheet), "CheckButton"));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_NE(m_Prompt.Shown()[0].Text.find(u"Initialize"), std::u16string::npos);
  EXPECT_EQ(m_Prompt.Shown()[0].Buttons, vek::app::EPromptButtons::Ok);
  // The rows no longer show an instrument; the stored one stays stored.
  EXPECT_THAT(Rows(*sheet), ::testing::ElementsAre("Vendor=", "Model=", "S/N=", "Version="));
  Click(Child<QDialogButtonBox>(sheet.get(), "Buttons")->button(QDialogButtonBox::Ok));
  const CAppOptions stored = Stored();
  EXPECT_EQ(stored.IoResource, kDeadAlias);  // the chosen resource, as the user asked
  EXPECT_EQ(stored.Vendor, u"OLD");
  EXPECT_EQ(stored.InstrLimits.ModelType, 16u);
  EXPECT_DOUBLE_EQ(stored.InstrLimits.MaxCurr, 12.5);
}

TEST_F(PrefsSheetTest, ACheckCountsOnlyForTheResourceItWasMadeOn) {
  auto sheet = OpenSheet();
  Click(Child<QPushButton>(&Page(*sheet), "CheckButton"));  // the load
  Choose(*sheet, kDeadAlias);         // then another resource, not checked
  Click(Child<QDialogButtonBox>(sheet.get(), "Buttons")->button(QDialogButtonBox::Ok));
  EXPECT_EQ(m_Options.IoResource, kDeadAlias);
  EXPECT_EQ(m_Options.Vendor, u"OLD");
  EXPECT_EQ(m_Options.InstrLimits.ModelType, 16u);
}

// With nothing found the page says how to add an instrument and still shows
// the stored resource; with no name at all Check is off and OK keeps it.
TEST_F(PrefsSheetTest, WithNoResourcesCheckIsDisabledAndOkKeepsTheStoredResource) {
  auto sheet = OpenSheet();
  EXPECT_FALSE(Child<QLabel>(sheet.get(), "NoneFoundNote")->isVisible());
  Page(*sheet).SetResourceSearch([] { return std::vector<std::u16string>{}; });
  Page(*sheet).OnDropdownResource();
  QComboBox* resources = Child<QComboBox>(&Page(*sheet), "ResourceList");
  EXPECT_EQ(resources->count(), 0);
  EXPECT_TRUE(Child<QLabel>(sheet.get(), "NoneFoundNote")->isVisible());
  EXPECT_TRUE(Child<QLabel>(sheet.get(), "NoneFoundNote")->text().contains(QStringLiteral("TCPIP0::192.0.2.5::5025::SOCKET")));
  EXPECT_EQ(resources->currentText(), QStringLiteral("GPIB0::7::INSTR"));
  resources->setEditText(QStringLiteral("  "));
  EXPECT_FALSE(Child<QPushButton>(&Page(*sheet), "CheckButton")->isEnabled());
  Click(Child<QDialogButtonBox>(sheet.get(), "Buttons")->button(QDialogButtonBox::Ok));
  const CAppOptions stored = Stored();
  EXPECT_EQ(stored.IoResource, kLoadAlias);
  EXPECT_EQ(stored.InstrLimits.ModelType, 16u);
  EXPECT_DOUBLE_EQ(stored.InstrLimits.MaxCurr, 12.5);
}

// A resource the search does not offer (an instrument on the network) is
// typed, checked against the load like any other, kept by a new search and
// stored by OK.
TEST_F(PrefsSheetTest, ATypedResourceNameIsCheckedAndStored) {
  auto sheet = OpenSheet();
  Page(*sheet).SetResourceSearch([] { return std::vector<std::u16string>{u"GPIB0::9::INSTR"}; });
  QComboBox* list = Child<QComboBox>(&Page(*sheet), "ResourceList");
  const QString typed = QString::fromUtf16(Resource().c_str());  // TCPIP0::127.0.0.1::<port>::SOCKET
  ASSERT_TRUE(typed.startsWith(QStringLiteral("TCPIP0::")));
  list->lineEdit()->selectAll();
  QTest::keyClicks(list->lineEdit(), typed + QStringLiteral(" "));
  EXPECT_TRUE(Child<QPushButton>(&Page(*sheet), "CheckButton")->isEnabled());
  Page(*sheet).OnDropdownResource();
  EXPECT_EQ(list->currentText(), typed);  // kept by the new search, blanks gone
  Load().ClearTranscript();
  Click(Child<QPushButton>(&Page(*sheet), "CheckButton"));
  EXPECT_TRUE(m_Prompt.Shown().empty());
  EXPECT_THAT(Rows(*sheet), ::testing::ElementsAre("Vendor=QUELMOR", "Model=VEK506TA", "S/N=QV000001", "Version=1.09"));
  EXPECT_THAT(instrument_->Transcript(), ::testing::Contains("*IDN?"));
  Click(Child<QDialogButtonBox>(sheet.get(), "Buttons")->button(QDialogButtonBox::Ok));
  const CAppOptions stored = Stored();
  EXPECT_EQ(stored.IoResource, typed.toStdU16String());
  EXPECT_EQ(stored.Vendor, u"QUELMOR");
  EXPECT_EQ(stored.InstrLimits.ModelType, 33u);

  // Reopened, the sheet shows the stored name although no search finds it.
  auto again = OpenSheet();
  EXPECT_EQ(Child<QComboBox>(&Page(*again), "ResourceList")->currentText(), typed);
}

}  // namespace
