// The document's File commands with their questions and messages, and Copy
// and Paste As Overwrite of a memory, without windows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appcommon/Prompt.h"
#include "appcommon/WideText.h"
#include "cobbet/CobbetDoc.h"
#include "support/FakeViews.h"
#include "support/FileFailures.h"
#include "support/LoadFixture.h"
#include "support/RecentProfile.h"
#include "support/TempDir.h"

namespace {

using namespace vek::app;
using vek::cobbet::CCobbetDoc;

// Drives a setup-memory document through its File commands and its Copy and Paste with scripted
// answers in place of windows. Paths for the dialogs are put in site_, answers to questions in
// prompt_; a test then calls the command on doc_ and reads back the record, the modified flag, the
// messages shown and the views' counters. Each test starts from a new untitled document. doc_ is
// given the address of site_, so site_ is declared before it and outlives it.
class CobbetDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_.SetViews(&site_);
    doc_.OnNewDocument();
  }
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  // Writing through the pointer is a plain store that the document cannot notice, so the flag is
  // set by hand. 7.5 is exact in a float, which lets the tests compare with EXPECT_EQ.
  void Modify() { doc_.Memory(2)->Curr = 7.5f; doc_.SetModifiedFlag(true); }
  // The path stands for what the user picks in the Save As dialog; an empty one stands for a
  // cancelled dialog.
  void SaveAs(const std::string& path) {
    site_.SavePath = path;
    doc_.OnFileSaveAs();
  }

  vek::test::ScopedTempDir dir_{"cobbetdoc-"};
  vek::test::CFakeViews site_;
  CCobbetDoc doc_;
  CRecordingPrompt prompt_;
};

TEST_F(CobbetDocument, NewAsksAboutChangesAndFollowsTheAnswer) {
  struct Case {
    EPromptResult answer;
    bool becomesNew;
  };
  // No comes last, so the checks after the loop see the document that New has just made.
  const Case cases[] = {{EPromptResult::Cancel, false}, {EPromptResult::No, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    Modify();
    prompt_.Clear();
    prompt_.Answer(c.answer);
    doc_.OnFileNew();
    ASSERT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(prompt_.Shown()[0].Text, u"Save changes to Untitled?");
    EXPECT_EQ(prompt_.Shown()[0].Buttons, EPromptButtons::YesNoCancel);
    EXPECT_EQ(doc_.IsModified(), !c.becomesNew);
    EXPECT_EQ(doc_.Memory(2)->Curr, c.becomesNew ? 0.0f : 7.5f);
  }
  EXPECT_EQ(doc_.GetTitle(), u"Untitled");
  EXPECT_TRUE(doc_.IsUntitled());
  // Save of an untitled document is Save As.
  site_.SavePath.clear();
  doc_.OnFileSave();
  // The count covers the whole test, so 1 also shows that neither Cancel nor No opened a Save
  // dialog.
  EXPECT_EQ(site_.SaveDialogs, 1);
}

TEST_F(CobbetDocument, YesSavesFirstAndAFailedSaveKeepsTheDocument) {
  struct Case {
    const char* path;
    bool saves;
  };
  // The path that saves comes first: New then leaves an untitled document, so the second round
  // asks for a path again and gets the one in the missing folder.
  const Case cases[] = {{"first.cbet", true}, {"no-such-folder/x.cbet", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Modify();
    prompt_.Clear();
    prompt_.Answer(EPromptResult::Yes);
    site_.SavePath = PathOf(c.path);
    doc_.OnFileNew();
    EXPECT_EQ(std::filesystem::exists(site_.SavePath), c.saves);
    EXPECT_EQ(doc_.IsModified(), !c.saves);
    EXPECT_EQ(doc_.Memory(2)->Curr, c.saves ? 0.0f : 7.5f);
    // The first message is the question. A failed save adds the error as a second one, and New is
    // given up with the value 7.5 still in memory 2.
    ASSERT_EQ(prompt_.Shown().size(), c.saves ? 1u : 2u);
    if (!c.saves) {
      EXPECT_EQ(prompt_.Shown()[1].Text,
                u"The file " + FromUtf8(site_.SavePath) + u" could not be writen.\nNo such file or directory.");
    }
  }
}

TEST_F(CobbetDocument, OpenAndSaveUseThePathWithoutAskingAgain) {
  const std::string path = PathOf("memories.cbet");
  Modify();
  SaveAs(path);
  ASSERT_FALSE(doc_.IsModified());
  EXPECT_EQ(doc_.GetTitle(), u"memories.cbet");

  // New puts Curr back to 0, so the 7.5 found after opening must come from the file.
  doc_.OnFileNew();
  site_.OpenPath = path;
  doc_.OnFileOpen();
  EXPECT_EQ(doc_.Memory(2)->Curr, 7.5f);
  EXPECT_EQ(doc_.GetPathName(), path);
  EXPECT_FALSE(doc_.IsUntitled());
  const int refreshes = site_.Refreshes;

  doc_.Memory(2)->Curr = 1.25f;
  doc_.SetModifiedFlag(true);
  const int saves = site_.SaveDialogs;
  doc_.OnFileSave();
  EXPECT_EQ(site_.SaveDialogs, saves);  // no dialog
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(site_.Refreshes, refreshes);  // saving does not refresh the form
  // A second document reads the file from disk; checking doc_ itself would pass even if nothing
  // had been written.
  CCobbetDoc other;
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(other.Memory(2)->Curr, 1.25f);

  // Save As with the dialog cancelled writes nothing.
  std::filesystem::remove(path);
  // doc_ still knows its path here. The file was removed first, so a cancelled Save As that fell
  // back to that path would bring it back and be noticed.
  SaveAs("");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(prompt_.Shown().empty());
}

TEST_F(CobbetDocument, AFileThatIsNoDocumentIsRefusedAndChangesNothing) {
  const std::string path = PathOf("other.txt");
  // The text is well-formed XML, so the refusal rests on the missing element and not on a parse
  // error. The unnamed stream closes at the end of the statement, which puts the text on disk
  // before the document reads it.
  std::ofstream(path) << "<Programs/>";
  Modify();
  const std::u16string title = doc_.GetTitle();
  // Called directly and not through the File command, so the modified document raises no question
  // and the refusal is the single message.
  EXPECT_FALSE(doc_.OnOpenDocument(path));
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text, u"The file " + FromUtf8(path) +
                                         u" could not be read.\nIt is not a setup-memory document (it has no "
                                         u"Memories element).");
  EXPECT_EQ(doc_.GetTitle(), title);
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(doc_.Memory(2)->Curr, 7.5f);
}

// Characters a document cannot keep, in a file an older version wrote, are
// left out on reading, and the user is told once.
TEST_F(CobbetDocument, OpenLeavesOutControlCharactersAndSaysSo) {
  const std::string path = PathOf("control.cbet");
  doc_.Memory(4)->Memo = u"from file";
  doc_.SetModifiedFlag(true);
  SaveAs(path);
  // A fatal failure inside a helper ends just the helper; the macro ends the test too.
  ASSERT_NO_FATAL_FAILURE(vek::test::PutControlCharactersInMemo(path));

  CCobbetDoc other;
  prompt_.Clear();
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(other.Memory(4)->Memo, u"from file");
  ASSERT_EQ(prompt_.Shown().size(), 1u);
  EXPECT_EQ(prompt_.Shown()[0].Text, u"The file " + FromUtf8(std::filesystem::absolute(path).string()) +
                                         u" held control characters that a document cannot keep;"
                                         u" they were left out.");
  EXPECT_EQ(prompt_.Shown()[0].Icon, EPromptIcon::Information);

  prompt_.Clear();
  doc_.Memory(4)->Memo = u"clean";
  doc_.SetModifiedFlag(true);
  // The document has its path from SaveAs, so this overwrites the file that held the control
  // characters.
  doc_.OnFileSave();
  ASSERT_TRUE(other.OnOpenDocument(path));
  EXPECT_EQ(other.Memory(4)->Memo, u"clean");
  EXPECT_TRUE(prompt_.Shown().empty()) << "a clean file gives no note";
}

// Fixtures the reader cannot take whole (a reference to U+0000, bytes that
// are not UTF-8) are refused with the place; the open document stays.
TEST_F(CobbetDocument, AFileTheReaderCannotTakeWholeIsRefusedSayingWhere) {
  const std::string path = PathOf("fixture.cbet");
  doc_.Memory(4)->Memo = u"abcdef";
  doc_.Memory(4)->Curr = 2.5f;
  doc_.SetModifiedFlag(true);
  SaveAs(path);
  std::string clean;
  {
    std::ifstream in(path, std::ios::binary);
    clean.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Each case swaps one piece of the saved text for a damaged one. The search text follows the
  // writer's format, so 2.5 is looked for as 2.5000. The invalid UTF-8 literal is split after \xFF
  // because a hex escape takes in all hex digits that follow, and c, d, e and f are such digits.
  const struct {
    const char* name;
    std::string from, to;
    std::u16string reason;
  } cases[] = {
      {"memo", "<Memo>abcdef<", "<Memo>ab&#0;cdef<",
       u"XML error at line 1: the character reference &#0; stands for U+0000, which no document can hold."},
      {"number", "<Curr>2.5000<", "<Curr>2&#00;.5000<",
       u"XML error at line 1: the character reference &#00; stands for U+0000, which no document can hold."},
      {"invalid UTF-8", "<Memo>abcdef<",
       "<Memo>ab\xFF"
       "cdef<",
       u"XML error at line 1: bytes that are not UTF-8 text (0xFF)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = clean;
    // Without a match the replace below would throw std::out_of_range; this fails with a clear
    // message instead.
    ASSERT_NE(text.find(c.from), std::string::npos);
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string bad = PathOf("bad.cbet");
    std::ofstream(bad, std::ios::binary | std::ios::trunc) << text;
    prompt_.Clear();
    EXPECT_FALSE(doc_.OnOpenDocument(bad));
    ASSERT_EQ(prompt_.Shown().size(), 1u);
    EXPECT_EQ(prompt_.Shown()[0].Text,
              u"The file " + FromUtf8(std::filesystem::absolute(bad).string()) + u" could not be read.\n" + c.reason);
    EXPECT_EQ(doc_.Memory(4)->Memo, u"abcdef");
  }
}

TEST_F(CobbetDocument, ClosingAsksOnlyWhenModified) {
  EXPECT_TRUE(doc_.CanCloseFrame());
  EXPECT_TRUE(prompt_.Shown().empty());
  Modify();
  prompt_.Answer(EPromptResult::Cancel);
  EXPECT_FALSE(doc_.CanCloseFrame());
  // No allows closing but leaves the document modified, so the third call still has a question to
  // ask. Yes with a cancelled Save As saves nothing and must keep the window open.
  prompt_.Answer(EPromptResult::No);
  EXPECT_TRUE(doc_.CanCloseFrame());
  prompt_.Answer(EPromptResult::Yes);
  site_.SavePath.clear();  // the Save As dialog cancelled
  EXPECT_FALSE(doc_.CanCloseFrame());
}

TEST_F(CobbetDocument, CopyOfMemoryThreeOverSevenCopiesEveryField) {
  EXPECT_FALSE(doc_.PasteOverwrite(7));  // nothing copied yet
  EXPECT_FALSE(doc_.IsModified());
  *doc_.Memory(3) = vek::test::DistinctMemory(3);
  doc_.CopyMemory(3);
  ASSERT_TRUE(doc_.HasClipboard());
  const int refreshes = site_.Refreshes;
  EXPECT_TRUE(doc_.PasteOverwrite(7));
  EXPECT_TRUE(vek::test::SameMemory(*doc_.Memory(7), vek::test::DistinctMemory(3)));
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(site_.Refreshes, refreshes + 1);

  // Pasting a memory over itself still marks the document; the clipboard survives New.
  doc_.OnNewDocument();
  EXPECT_TRUE(doc_.PasteOverwrite(3));
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_TRUE(vek::test::SameMemory(*doc_.Memory(3), vek::test::DistinctMemory(3)));
  // Memories run from 0 to 99, so 100 is the first index out of range; it is refused although the
  // clipboard is filled.
  EXPECT_FALSE(doc_.PasteOverwrite(100));
}

// Every way a file fails to be read or written: message 1002 or 1003 on the
// first line as always, the reason on the second.
TEST_F(CobbetDocument, ReadAndWriteFailuresSayWhy) {
  // The first text breaks off inside a closing tag and so fails as XML; the second is whole XML of
  // another kind and fails for its missing element.
  vek::test::ExpectFileFailureMessages(
      dir_, prompt_, doc_,
      {.Truncated = "<Memories><Memory Index=\"0\">\n<Mode>NCC</Mo",
       .OtherKind = "<Programs><Program Index=\"1\"/></Programs>",
       .OtherKindReason = u"It is not a setup-memory document (it has no Memories element)."});
}

TEST(CobbetRecentFiles, OpensAndSavesAreRecordedAsTheEditorRecordsThem) {
  vek::test::WalkRecentProfile(u"Cobbet", u"Trellan", [] { return std::make_unique<CCobbetDoc>(); });
}

}  // namespace
