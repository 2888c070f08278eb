/*
 * Drives the document's New, Open, Save, Save As and close commands against real files in a
 * temporary folder. Fake views supply the paths a dialog would return, and a recording prompt
 * supplies the answers and keeps each message shown. A test sets paths and answers first, then
 * runs the command, then checks program 1's memo, the title, the modified flag and the messages.
 * Because the prompt accumulates messages, it is cleared before a step that counts them afresh.
 * The last test stands outside the fixture and leaves the recent-files walk to a shared helper.
 */
#include "trellan/TrellanDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "appcommon/Prompt.h"
#include "appcommon/WideText.h"
#include "support/FakeViews.h"
#include "support/FileFailures.h"
#include "support/RecentProfile.h"
#include "support/TempDir.h"
#include "trellan/TrellanMessages.h"

namespace {

using namespace vek::trellan;
using vek::app::EPromptResult;
using vek::test::CFakeViews;

class TrellanDocCommands : public ::testing::Test {
 protected:
  // The body runs once all members are built, so the address of m_Views, declared after m_Doc,
  // already names a finished object.
  TrellanDocCommands() { m_Doc.SetViews(&m_Views); }

  // A saved document whose program 1 carries a memo.
  std::string SavedFile(const std::string& name, const std::u16string& memo) {
    // The file is written through a data object of its own, so making a fixture leaves m_Doc and
    // its modified flag alone.
    CXmlDocData data;
    data.ResetPrograms();
    data.GetProgram(1)->Memo = memo;
    const std::string path = m_Temp.File(name);
    EXPECT_TRUE(data.WritePrograms(path));
    return path;
  }

  void Edit() {
    m_Doc.GetProgram(1)->Memo = u"edited";
    // The memo is written straight into the program, so the flag has to be set by hand for the
    // document to count as changed.
    m_Doc.SetModifiedFlag();
  }

  std::u16string Memo1() { return m_Doc.GetProgram(1)->Memo; }

  vek::test::ScopedTempDir m_Temp{"trellandoc"};
  vek::app::CRecordingPrompt m_Prompt;
  CAppOptions m_Options;
  // Built from m_Options, which must therefore stay declared above it.
  CTrellanDoc m_Doc{m_Options};
  CFakeViews m_Views;
};

TEST_F(TrellanDocCommands, NewAsksBeforeDiscardingChanges) {
  struct CASE {
    const char* Name;
    std::vector<EPromptResult> Answers;
    std::string SavePath;  // empty: the Save As dialog is cancelled
    bool Replaced;
  };
  const CASE cases[] = {
      {"cancel", {EPromptResult::Cancel}, "", false},
      {"no", {EPromptResult::No}, "", true},
      {"yes, saved", {EPromptResult::Yes}, "saved.tlan", true},
      {"yes, save cancelled", {EPromptResult::Yes}, "", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives each case an untitled, empty document, whatever the one before left behind. The prompt
    // is cleared only after this and the edit, so the single message counted below comes from the
    // command.
    m_Doc.OnNewDocument();
    Edit();
    m_Prompt.Clear();
    for (EPromptResult answer : c.Answers) m_Prompt.Answer(answer);
    m_Views.SavePath = c.SavePath.empty() ? "" : m_Temp.File(c.SavePath);
    m_Doc.OnFileNew();
    ASSERT_EQ(m_Prompt.Shown().size(), 1u);
    EXPECT_EQ(m_Prompt.Shown()[0].Text, u"Save changes to Untitled?");
    EXPECT_EQ(m_Prompt.Shown()[0].Buttons, vek::app::EPromptButtons::YesNoCancel);
    EXPECT_EQ(Memo1().empty(), c.Replaced);
    EXPECT_EQ(m_Doc.IsModified(), !c.Replaced);
    // True in all four cases. Even after "yes, saved" the document is untitled, because saved.tlan
    // named the old content and New then put a fresh document in its place.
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
  // The count is taken as a difference, so replacements made before this point do not matter.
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
  // Well-formed XML, so the refusal comes from the content: Index 1 is there, and 2 is the first
  // one found to be absent.
  std::ofstream(broken) << "<Programs><Program Index=\"1\"/></Programs>";
  const std::string text = m_Temp.File("text.tlan");
  std::ofstream(text) << "not xml";
  const std::pair<std::string, std::u16string> cases[] = {
      {broken, u"It is not a sequence document: it has no Program element with Index 2."},
      {text, u"XML error at line 1: text or a second element outside the root element."},
      {m_Temp.File("missing.tlan"), u"No such file or directory."},
  };
  for (const auto& [bad, reason] : cases) {
    m_Prompt.Clear();
    EXPECT_FALSE(m_Doc.OnOpenDocument(bad));
    ASSERT_EQ(m_Prompt.Shown().size(), 1u) << bad;
    EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromUtf8(bad) + u" could not be read.\n" + reason);
    EXPECT_EQ(Memo1(), u"from file");  // the open programs stay
    // The full count shows that the single program of broken.tlan did not end up in the open
    // document.
    EXPECT_EQ(m_Doc.Data().Programs().GetCount(), kProgramCount);
    EXPECT_EQ(m_Doc.GetTitle(), u"good.tlan");
  }
}

// Reading and writing run under the windows' wait cursor; the message about a
// failure comes after it, never beneath it.
TEST_F(TrellanDocCommands, ReadAndWriteRunUnderTheWaitCursor) {
  struct CASE {
    const char* Name;
    bool Save;
    std::string Path;
    bool Ok;
  };
  const CASE cases[] = {
      {"open", false, SavedFile("busy.tlan", u"m"), true},
      {"open missing", false, m_Temp.File("missing.tlan"), false},
      {"save", true, m_Temp.File("saved.tlan"), true},
      {"save to a missing folder", true, m_Temp.File("no/such/dir.tlan"), false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.Name);
    m_Views.BusyScopes = 0;
    m_Prompt.Clear();
    // The views need the prompt to notice a message that appears while a busy scope is still open.
    // MessageWhileBusy is not reset between cases, so one slip would fail the later ones too.
    m_Views.Prompt = &m_Prompt;
    EXPECT_EQ(c.Save ? m_Doc.OnSaveDocument(c.Path) : m_Doc.OnOpenDocument(c.Path), c.Ok);
    // One scope for each read or write, whether it succeeds or fails.
    EXPECT_EQ(m_Views.BusyScopes, 1);
    EXPECT_EQ(m_Prompt.Shown().size(), c.Ok ? 0u : 1u);
    EXPECT_FALSE(m_Views.MessageWhileBusy);
  }
}

// Characters a document cannot keep, in a file an older version wrote, are
// left out on reading, and the user is told once.
TEST_F(TrellanDocCommands, OpenLeavesOutControlCharactersAndSaysSo) {
  const std::string path = SavedFile("control.tlan", u"from file");
  // A fatal failure inside a helper returns only from the helper; this wrapper stops the test as
  // well, so it never goes on with a file that was not prepared.
  ASSERT_NO_FATAL_FAILURE(vek::test::PutControlCharactersInMemo(path));

  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(path));
  EXPECT_EQ(Memo1(), u"from file");
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromUtf8(path) +
                                          u" held control characters that a document cannot keep;"
                                          u" they were left out.");
  EXPECT_EQ(m_Prompt.Shown()[0].Icon, vek::app::EPromptIcon::Information);

  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(SavedFile("clean.tlan", u"clean")));
  EXPECT_EQ(Memo1(), u"clean");
  EXPECT_TRUE(m_Prompt.Shown().empty()) << "a clean file gives no note";
}

TEST_F(TrellanDocCommands, OpenOnAModifiedDocumentAsksFirst) {
  m_Views.OpenPath = SavedFile("other.tlan", u"other");
  Edit();
  m_Prompt.Answer(EPromptResult::Cancel);
  m_Doc.OnFileOpen();
  EXPECT_EQ(Memo1(), u"edited");
  // Cancel left the document modified, so the second Open asks again. OpenPath is the same both
  // times; only the answer decides whether "other" is read.
  m_Prompt.Answer(EPromptResult::No);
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
  // Save As asks for a name even though the document has one, and the title moves to the new file.
  m_Doc.OnFileSaveAs();
  EXPECT_EQ(m_Doc.GetTitle(), u"second.tlan");
  EXPECT_TRUE(std::filesystem::exists(m_Views.SavePath));
}

TEST_F(TrellanDocCommands, AFailedOrRefusedSaveKeepsTheDocumentModified) {
  Edit();
  // An invalid form stops the save before a file is made, and the document shows no message of its
  // own for it.
  m_Views.FormValid = false;
  m_Views.SavePath = m_Temp.File("never.tlan");
  m_Doc.OnFileSave();
  EXPECT_TRUE(m_Doc.IsModified());
  EXPECT_FALSE(std::filesystem::exists(m_Views.SavePath));
  EXPECT_TRUE(m_Prompt.Shown().empty());

  m_Views.FormValid = true;
  // The parent folder does not exist, so the write itself fails. The document must not take the
  // name of a file that was never written, hence it is still untitled afterwards.
  const std::string unwritable = m_Temp.File("no/such/folder/x.tlan");
  m_Views.SavePath = unwritable;
  m_Doc.OnFileSave();
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  EXPECT_EQ(m_Prompt.Shown()[0].Text,
            u"The file " + vek::app::FromUtf8(unwritable) + u" could not be writen.\nNo such file or directory.");
  EXPECT_TRUE(m_Doc.IsModified());
  EXPECT_TRUE(m_Doc.IsUntitled());
}

TEST_F(TrellanDocCommands, ClosingAsksAndCancelKeepsTheWindow) {
  EXPECT_TRUE(m_Doc.CanCloseFrame());
  EXPECT_TRUE(m_Prompt.Shown().empty());
  Edit();
  m_Prompt.Answer(EPromptResult::Cancel);
  EXPECT_FALSE(m_Doc.CanCloseFrame());
  m_Prompt.Answer(EPromptResult::No);
  EXPECT_TRUE(m_Doc.CanCloseFrame());
  // Answering No allowed the close but did not clear the modified flag, so this third attempt asks
  // again. Yes leads to a save, the untitled document needs a name, and the empty path cancels
  // that dialog; a save that did not happen must keep the window open.
  m_Prompt.Answer(EPromptResult::Yes);  // Save As cancelled: stays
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
  // One refusal each from New, Open and close. The document is modified, yet no save question is
  // among them: the running transfer is checked first, so no answer had to be queued.
  ASSERT_EQ(m_Prompt.Shown().size(), 3u);
  for (const auto& shown : m_Prompt.Shown()) EXPECT_EQ(shown.Text, LoadMessage(IDS_TRANSFER_RUNNING));
  m_Doc.SetTransferRunning(false);
  m_Prompt.Clear();
  m_Prompt.Answer(EPromptResult::No);
  m_Doc.OnFileNew();
  EXPECT_TRUE(Memo1().empty());
}

// Every way a file fails to be read or written: message 1002 or 1003 on the
// first line as always, the reason on the second.
TEST_F(TrellanDocCommands, ReadAndWriteFailuresSayWhy) {
  // The shared helper runs the failure cases; only texts that depend on this kind of document are
  // passed in. Truncated breaks off inside an open Memo element, while OtherKind is well-formed
  // XML with a different root, so it is refused for its content and not its syntax.
  vek::test::ExpectFileFailureMessages(
      m_Temp, m_Prompt, m_Doc,
      {.Truncated = "<Programs><Program Index=\"1\">\n<Memo>cut off here",
       .OtherKind = "<Memories><Memory Index=\"0\"/></Memories>",
       .OtherKindReason = u"It is not a sequence document (it has no Programs element)."});
}

// A file that opens, but with a mode a program does not have and step values
// that cannot be read: the programs keep what the reader made of them, and
// the user is told once which programs and steps.
TEST_F(TrellanDocCommands, ValuesTheReaderHadToReplaceAreNamedOnce) {
  CXmlDocData data;
  data.ResetPrograms();
  data.GetProgram(3)->Mode = u"XYZ";
  data.GetProgram(5)->Mode.clear();
  // NCV is a known mode elsewhere, and ModeToDriverEnum gives 3 for it, but program 11 does not
  // have it. Validity depends on the program, and so does the fallback: FCC here, NCC for programs
  // 3 and 5.
  data.GetProgram(11)->Mode = u"NCV";
  const std::string path = m_Temp.File("replaced.tlan");
  ASSERT_TRUE(data.WritePrograms(path));
  std::string text = data.ToText();
  const std::string steps = "<Steps></Steps>";
  // Starting one character past the first match finds the next one. This relies on the programs
  // being written in index order and on programs 1 and 2 both having empty step lists.
  const std::size_t second = text.find(steps, text.find(steps) + 1);  // program 2's steps
  ASSERT_NE(second, std::string::npos);
  text.replace(second, steps.size(),
               "<Steps><Step>1.5,[0:0:1.000],1,0,0,0</Step><Step>abc,[0:0:2.000],1,0,0,0</Step></Steps>");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(path));
  ASSERT_EQ(m_Prompt.Shown().size(), 1u);
  // The modes come first, in program order, and the steps after them, which is why program 2 is
  // named last.
  EXPECT_EQ(m_Prompt.Shown()[0].Text,
            u"The file " + vek::app::FromUtf8(path) +
                u" held values that could not be read as they stood; the program uses others in their place:\n"
                u"Program 3: the mode \"XYZ\" is not one it has; it reads as NCC.\n"
                u"Program 5: it has no mode; it reads as NCC.\n"
                u"Program 11: the mode \"NCV\" is not one it has; it reads as FCC.\n"
                u"Program 2, step 2: the value could not be read; the step reads as value 0 with time 0:0:0.");
  // The stored text stays as the file had it; NCC is only how it is read.
  EXPECT_EQ(m_Doc.GetProgram(3)->Mode, u"XYZ");
  ASSERT_EQ(m_Doc.GetProgram(2)->Steps.GetCount(), 2);
  EXPECT_EQ(m_Doc.GetProgram(2)->Steps.GetAt(0)->Value, 1.5f);
  EXPECT_EQ(m_Doc.GetProgram(2)->Steps.GetAt(1)->Value, 0.0f);
  // One unreadable value resets the whole step: its time of 2 seconds was readable, yet it becomes
  // 0 along with the value.
  EXPECT_EQ(m_Doc.GetProgram(2)->Steps.GetAt(1)->Seconds, 0.0f);

  // A file without such values says nothing.
  m_Prompt.Clear();
  ASSERT_TRUE(m_Doc.OnOpenDocument(SavedFile("plain.tlan", u"plain")));
  EXPECT_TRUE(m_Prompt.Shown().empty());
}

// Fixtures a reader cannot take whole: a reference to U+0000 (which would cut
// the element's text), one to no character at all, bytes that are not UTF-8.
// Each is refused with the file's name and the place, and the open document
// stays; nothing is loaded changed for a later save to make permanent.
TEST_F(TrellanDocCommands, AFileTheReaderCannotTakeWholeIsRefusedSayingWhere) {
  CXmlDocData data;
  data.ResetPrograms();
  data.GetProgram(1)->Memo = u"abcdef";
  data.GetProgram(2)->Mode = u"NCP";
  STEPDATA step;
  step.Value = 2.5f;
  step.Seconds = 1.0f;
  data.GetProgram(3)->Steps.Add(std::make_unique<STEPDATA>(step));
  const std::string clean = data.ToText();
  // These checks guard the replacements below: if a pattern were not in the text, find would
  // return npos and replace would throw. The third also fixes the number format, with 2.5 written
  // as 2.5000.
  ASSERT_NE(clean.find("<Memo>abcdef</Memo>"), std::string::npos);
  ASSERT_NE(clean.find("<Mode>NCP</Mode>"), std::string::npos);
  ASSERT_NE(clean.find("<Step>2.5000,[0:0:1.000],"), std::string::npos);
  // Each case swaps one valid fragment for a damaged one. 0xC3 opens a two-byte sequence that "("
  // cannot complete, and 0xC0 0xAF is a two-byte spelling of a slash, which UTF-8 forbids. The
  // overlong literal is split before "cdef" because those letters are hex digits and would be
  // drawn into the \xAF escape.
  const struct {
    const char* name;
    std::string from, to;
    std::u16string reason;
  } cases[] = {
      {"step value", "<Step>2.5000,", "<Step>2&#0;.5000,",
       u"XML error at line 1: the character reference &#0; stands for U+0000, which no document can hold."},
      {"memo", "<Memo>abcdef<", "<Memo>ab&#0;cdef<",
       u"XML error at line 1: the character reference &#0; stands for U+0000, which no document can hold."},
      {"mode", "<Mode>NCP<", "<Mode>NCP&#x0;x<",
       u"XML error at line 1: the character reference &#x0; stands for U+0000, which no document can hold."},
      {"a surrogate", "<Memo>abcdef<", "<Memo>ab&#xD800;cdef<",
       u"XML error at line 1: the character reference &#xD800; stands for no character."},
      {"invalid UTF-8", "<Memo>abcdef<", "<Memo>ab\xC3(cdef<",
       u"XML error at line 1: bytes that are not UTF-8 text (0xC3)."},
      {"an overlong form", "<Memo>abcdef<",
       "<Memo>ab\xC0\xAF"
       "cdef<",
       u"XML error at line 1: bytes that are not UTF-8 text (0xC0 0xAF)."},
  };
  const std::string good = SavedFile("open.tlan", u"kept");
  ASSERT_TRUE(m_Doc.OnOpenDocument(good));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy of the clean text for each case, so the reported reason can come only from that
    // case's damage.
    std::string text = clean;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string path = m_Temp.File(std::string(c.name) + ".tlan");
    // Binary mode keeps the bytes exactly as built, including the invalid ones.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    m_Prompt.Clear();
    EXPECT_FALSE(m_Doc.OnOpenDocument(path));
    ASSERT_EQ(m_Prompt.Shown().size(), 1u);
    EXPECT_EQ(m_Prompt.Shown()[0].Text, u"The file " + vek::app::FromUtf8(path) + u" could not be read.\n" + c.reason);
    EXPECT_EQ(Memo1(), u"kept");
    EXPECT_EQ(m_Doc.GetTitle(), u"open.tlan");
  }
}

// The helper gets a factory instead of a document, so it can make new ones against the same
// profile. The lambda captures options by reference, so options must outlive every document made
// from it.
TEST(TrellanRecentFiles, OpensAndSavesAreRecordedInTheEditorsProfile) {
  CAppOptions options;
  vek::test::WalkRecentProfile(u"Trellan", u"Cobbet", [&] { return std::make_unique<CTrellanDoc>(options); });
}

}  // namespace
