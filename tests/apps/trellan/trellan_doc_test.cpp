#include "trellan/TrellanDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "appcommon/Prompt.h"
#include "appcommon/WideText.h"
#include "support/RecentProfile.h"
#include "support/TempDir.h"
#include "trellan/TrellanMessages.h"

namespace {

using namespace vek::trellan;
using vek::app::PromptResult;

// The windows as the document sees them: answers from the test, calls counted.
class CFakeViews : public vek::app::IDocumentViews {
 public:
  bool SaveAndValidateForm() override {
    ++Validations;
    return FormValid;
  }
  void RefreshForm() override { ++Refreshes; }
  void ContentReplacing() override { ++Replacings; }
  std::string BrowseOpen() override { return OpenPath; }
  std::string BrowseSave() override {
    ++SaveDialogs;
    return SavePath;
  }
  void DocumentStateChanged() override {}

  bool FormValid = true;
  std::string OpenPath, SavePath;
  int Validations = 0, Refreshes = 0, Replacings = 0, SaveDialogs = 0;
};

class TrellanDocCommands : public ::testing::Test {
 protected:
  TrellanDocCommands() { m_Doc.SetViews(&m_Views); }

  // A saved document whose program 1 carries a memo.
  std::string SavedFile(const std::string& name, const std::u16string& memo) {
    CXmlDocData data;
    data.ResetPrograms();
    data.GetProgram(1)->Memo = memo;
    const std::string path = m_Temp.File(name);
    EXPECT_TRUE(data.WritePrograms(path));
    return path;
  }

  void Edit() {
    m_Doc.GetProgram(1)->Memo = u"edited";
    m_Doc.SetModifiedFlag();
  }

  std::u16string Memo1() { return m_Doc.GetProgram(1)->Memo; }

  vek::test::ScopedTempDir m_Temp{"trellandoc"};
  vek::app::CRecordingPrompt m_Prompt;
  CAppOptions m_Options;
  CTrellanDoc m_Doc{m_Options};
  CFakeViews m_Views;
};

TEST_F(TrellanDocCommands, NewAsksBeforeDiscardingChanges) {
  struct CASE {
    const char* Name;
    std::vector<PromptResult> Answers;
    std::string SavePath;  // empty: the Save As dialog is cancelled
    bool Replaced;
  };
  const CASE cases[] = {
      {"cancel", {PromptResult::Cancel}, "", false},
      {"no", {PromptResult::No}, "", true},
      {"yes, saved", {PromptResult::Yes}, "saved.tlan", true},
      {"yes, save cancelled", {PromptResult::Yes}, "", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    m_Doc.OnNewDocument();
    Edit();
    m_Prompt.Clear();
    for (PromptResult answer : c.Answers) m_Prompt.Answer(answer);
    m_Views.SavePath = c.SavePath.empty() ? "" : m_Temp.File(c.SavePath);
    m_Doc.OnFileNew();
    ASSERT_EQ(m_Prompt.Shown().size(), 1u);
    EXPECT_EQ(m_Prompt.Shown()[0].Text, u"Save changes to Untitled?");
    EXPECT_EQ(m_Prompt.Shown()[0].Buttons, vek::app::PromptButtons::YesNoCancel);
    EXPECT_EQ(Memo1().empty(), c.Replaced);
    EXPECT_EQ(m_Doc.IsModified(), !c.Replaced);
    EXPECT_EQ(m_Doc.IsUntitled(), c.Replaced || c.SavePath.empty());
    if (!c.SavePath.empty()) {
      EXPECT_TRUE(std::filesystem::exists(m_Views.SavePath));
    }
  }
  // Unmodified: no question.
  m_Doc.OnNewDocument();
  m_Prompt.Clear();
  m_Doc.OnFileNew();
  EXPECT_TRUE(m_Prompt.Shown().empty());
}

TEST_F(TrellanDocCommands, OpenReadsAFileAndRefusesAnUnreadableOne) {
  const std::string good = SavedFile("good.tlan", u"from file");
  m_Views.OpenPath = good;
  const int replacings = m_Views.Replacings;
  m_Doc.OnFileOpen();
  EXPECT_EQ(Memo1(), u"from file");
  EXPECT_FALSE(m_Doc.IsUntitled());
  EXPECT_EQ(m_Doc.GetTitle(), u"good.tlan");
  EXPECT_EQ(m_Views.Replacings, replacings + 1);  // the windows let go before the swap
  ASSERT_FALSE(m_Doc.RecentFiles().Files().empty());
  EXPECT_EQ(m_Doc.RecentFiles().Files().front(), std::filesystem::absolute(good).string());

  // Not XML, missing, and missing one of the eleven programs.
  const std::string broken = m_Temp.File("broken.tlan");
  std::ofstream(broken) << "<Programs><Program Index=\"1\"/></Programs>";
  const std::string text = m_Temp.File("text.tlan");
  std::ofstream(text) << "not xml";
  for (const std::string& bad : {broken, text, m_Temp.File("missing.tlan")}) {
    m_Prompt.Clear();
    EXPECT_FALSE(m_Doc.OnOpenDocument(bad));
    ASSERT_EQ(m_Prompt.Shown().size(), 1u) << bad;
    EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromUtf8(bad) + u" could not be read.");
    EXPECT_EQ(Memo1(), u"from file");  // the open programs stay
    EXPECT_EQ(m_Doc.Data().Programs().GetCount(), kProgramCount);
    EXPECT_EQ(m_Doc.GetTitle(), u"good.tlan");
  }
}

// Characters a document cannot keep, in a file an older version wrote, are
// left out on reading, and the user is told once.
TEST_F(TrellanDocCommands, OpenLeavesOutControlCharactersAndSaysSo) {
  const std::string path = SavedFile("control.tlan", u"from file");
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string memo = "<Memo>from file</Memo>";
  ASSERT_NE(text.find(memo), std::string::npos);
  text.replace(text.find(memo), memo.size(), "<Memo>from&#1; file&#27;</Memo>");
  std::ofstream(path, std::ios::trunc) << text;

  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(path));
  EXPECT_EQ(Memo1(), u"from file");
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromUtf8(path) +
                                          u" held control characters that a document cannot keep;"
                                          u" they were left out.");
  EXPECT_EQ(m_Prompt.Shown()[0].Icon, vek::app::PromptIcon::Information);

  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(SavedFile("clean.tlan", u"clean")));
  EXPECT_EQ(Memo1(), u"clean");
  EXPECT_TRUE(m_Prompt.Shown().empty()) << "a clean file gives no note";
}

TEST_F(TrellanDocCommands, OpenOnAModifiedDocumentAsksFirst) {
  m_Views.OpenPath = SavedFile("other.tlan", u"other");
  Edit();
  m_Prompt.Answer(PromptResult::Cancel);
  m_Doc.OnFileOpen();
  EXPECT_EQ(Memo1(), u"edited");
  m_Prompt.Answer(PromptResult::No);
  m_Doc.OnFileOpen();
  EXPECT_EQ(Memo1(), u"other");
  EXPECT_FALSE(m_Doc.IsModified());
}

TEST_F(TrellanDocCommands, SaveAsksForANameOnlyWhileUntitled) {
  Edit();
  m_Views.SavePath = m_Temp.File("first.tlan");
  m_Doc.OnFileSave();
  EXPECT_EQ(m_Views.SaveDialogs, 1);
  EXPECT_FALSE(m_Doc.IsModified());
  EXPECT_FALSE(m_Doc.IsUntitled());
  Edit();
  m_Doc.OnFileSave();  // titled: saved in place
  EXPECT_EQ(m_Views.SaveDialogs, 1);
  EXPECT_FALSE(m_Doc.IsModified());
  m_Views.SavePath = m_Temp.File("second.tlan");
  m_Doc.OnFileSaveAs();
  EXPECT_EQ(m_Doc.GetTitle(), u"second.tlan");
  EXPECT_TRUE(std::filesystem::exists(m_Views.SavePath));
}

TEST_F(TrellanDocCommands, AFailedOrRefusedSaveKeepsTheDocumentModified) {
  Edit();
  m_Views.FormValid = false;
  m_Views.SavePath = m_Temp.File("never.tlan");
  m_Doc.OnFileSave();
  EXPECT_TRUE(m_Doc.IsModified());
  EXPECT_FALSE(std::filesystem::exists(m_Views.SavePath));
  EXPECT_TRUE(m_Prompt.Shown().empty());

  m_Views.FormValid = true;
  const std::string unwritable = m_Temp.File("no/such/folder/x.tlan");
  m_Views.SavePath = unwritable;
  m_Doc.OnFileSave();
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text,
            u"The file " + vek::app::FromUtf8(unwritable) + u" could not be writen.");
  EXPECT_TRUE(m_Doc.IsModified());
  EXPECT_TRUE(m_Doc.IsUntitled());
}

TEST_F(TrellanDocCommands, ClosingAsksAndCancelKeepsTheWindow) {
  EXPECT_TRUE(m_Doc.CanCloseFrame());
  EXPECT_TRUE(m_Prompt.Shown().empty());
  Edit();
  m_Prompt.Answer(PromptResult::Cancel);
  EXPECT_FALSE(m_Doc.CanCloseFrame());
  m_Prompt.Answer(PromptResult::No);
  EXPECT_TRUE(m_Doc.CanCloseFrame());
  m_Prompt.Answer(PromptResult::Yes);  // Save As cancelled: stays
  m_Views.SavePath.clear();
  EXPECT_FALSE(m_Doc.CanCloseFrame());
}

TEST_F(TrellanDocCommands, ARunningTransferRefusesEveryReplacingCommand) {
  m_Doc.SetTransferRunning(true);
  Edit();
  m_Views.OpenPath = SavedFile("t.tlan", u"t");
  m_Doc.OnFileNew();
  m_Doc.OnFileOpen();
  EXPECT_FALSE(m_Doc.CanCloseFrame());
  EXPECT_EQ(Memo1(), u"edited");
  ASSERT_EQ(m_Prompt.Shown().size(), 3u);
  for (const auto& shown : m_Prompt.Shown()) EXPECT_EQ(shown.Text, LoadMessage(IDS_TRANSFER_RUNNING));
  m_Doc.SetTransferRunning(false);
  m_Prompt.Clear();
  m_Prompt.Answer(PromptResult::No);
  m_Doc.OnFileNew();
  EXPECT_TRUE(Memo1().empty());
}

TEST(TrellanRecentFiles, OpensAndSavesAreRecordedInTheEditorsProfile) {
  vek::test::ClearRecentProfile(u"Trellan");
  vek::test::ScopedTempDir temp{"trellanrecent"};
  vek::app::CRecordingPrompt prompt;
  CAppOptions options;
  CTrellanDoc doc{options};
  CFakeViews views;
  doc.SetViews(&views);
  vek::test::RECENTDOC walk;
  walk.Open = [&](const std::string& path) {
    views.OpenPath = path;
    doc.OnFileOpen();
  };
  walk.SaveAs = [&](const std::string& path) {
    views.SavePath = path;
    doc.OnFileSaveAs();
  };
  walk.Listed = [&] { return doc.RecentFiles().Files(); };
  walk.ListedByNewDocument = [&] { return CTrellanDoc(options).RecentFiles().Files(); };
  vek::test::WalkRecentProfile(u"Trellan", u"Cobbet", temp.Path(), walk);
}

}  // namespace
