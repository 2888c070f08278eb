/*
 * Checks how CXmlFile saves, reads and refuses documents, using real files in a temporary folder
 * made for each test. The save tests go through SaveSmall, which builds the same one-value
 * document each time, so the expected bytes differ only in the number. ReadBytes and WriteBytes
 * reach the disk without the class under test.
 */
#include "appcommon/XmlFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vek::app::CXmlFile;

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Saves a small document to path; returns Save's result.
bool SaveSmall(const fs::path& path, int value) {
  CXmlFile file(path.string());
  file.CreateRoot("R").AddChild("X", 1).SetInt("V", value);
  return file.Save();
}

// Counts entries of every kind, folders included, but does not descend into them.
int EntriesIn(const fs::path& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
  return count;
}

class AppCommonXmlFile : public ::testing::Test {
 protected:
  vek::test::ScopedTempDir m_Temp{"xmlfile"};
  // Refers into m_Temp, so it has to be declared after it: members are initialised in the order of
  // declaration.
  const fs::path& m_Dir = m_Temp.Path();
};

TEST_F(AppCommonXmlFile, SavedFilesHaveNoDeclarationAndNoWhiteSpace) {
  const fs::path path = m_Dir / "a.xml";
  ASSERT_TRUE(SaveSmall(path, 5));
  EXPECT_EQ(ReadBytes(path), "<R><X Index=\"1\"><V>5</V></X></R>");
  CXmlFile again(path.string());
  ASSERT_TRUE(again.Load());
  // The root element is R, yet V is found two levels below it.
  EXPECT_EQ(again.FindRoot("V").TextAsInt(0), 5);
}

TEST_F(AppCommonXmlFile, UnreadableFilesAreRefused) {
  WriteBytes(m_Dir / "broken.xml", "<R><X></R>");
  WriteBytes(m_Dir / "empty.xml", "");
  // Opening a pipe that has no writer normally blocks, so Load has to refuse it without waiting or
  // the test would hang here.
  ASSERT_EQ(::mkfifo((m_Dir / "pipe.xml").c_str(), 0600), 0);
  for (const char* name : {"missing.xml", "broken.xml", "empty.xml", "pipe.xml", "."}) {
    CXmlFile file((m_Dir / name).string());
    EXPECT_FALSE(file.Load()) << name;
  }
}

TEST_F(AppCommonXmlFile, OnlyWellFormedDocumentsAreAccepted) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"<R/>", true},
      {"<?xml version=\"1.0\"?>\r\n<!-- note --><R><V>1</V></R>\n", true},
      {"<R/><Other/>", false},  // two roots
      {"<R/>junk", false},      // text after the root
      {"junk<R/>", false},      // text before it
      {"<![CDATA[x]]><R/>", false},
      {"<!-- only a comment -->", false},
  };
  for (const Case& c : cases) {
    // No x.xml is ever created; LoadText takes the document from its argument.
    CXmlFile file((m_Dir / "x.xml").string());
    EXPECT_EQ(file.LoadText(c.text), c.accepted) << c.text;
  }
}

TEST_F(AppCommonXmlFile, AFailedSaveLeavesTheOldFileWhole) {
  EXPECT_FALSE(SaveSmall(m_Dir / "no-such-folder" / "a.xml", 1));

  const fs::path locked = m_Dir / "locked.xml";
  WriteBytes(locked, "<old/>");
  // The folder stays writable, so swapping in a new file would still be possible. The refusal has
  // to come from the missing write permission of the file itself.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_FALSE(SaveSmall(locked, 1));
  EXPECT_EQ(ReadBytes(locked), "<old/>");

  const fs::path folder = m_Dir / "folder.xml";
  fs::create_directory(folder);
  EXPECT_FALSE(SaveSmall(folder, 1));
  // The two entries are locked.xml and folder.xml.
  EXPECT_EQ(EntriesIn(m_Dir), 2) << "no temporary file is left behind";
}

TEST_F(AppCommonXmlFile, SaveReplacesTheFileAndKeepsItsPermissions) {
  const fs::path path = m_Dir / "doc.xml";
  // Being longer than the new document, the old text would leave a visible tail if it were
  // overwritten without being cut.
  WriteBytes(path, "<old>a much longer old content than the new one</old>");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(SaveSmall(path, 7));
  EXPECT_EQ(ReadBytes(path), "<R><X Index=\"1\"><V>7</V></X></R>");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(EntriesIn(m_Dir), 1);
}

TEST_F(AppCommonXmlFile, SaveThroughALinkReplacesTheLinkedFile) {
  const fs::path real = m_Dir / "real.xml";
  const fs::path link = m_Dir / "link.xml";
  WriteBytes(real, "<old/>");
  fs::create_symlink(real, link);
  ASSERT_TRUE(SaveSmall(link, 3));
  // Replacing the directory entry at the link's own path would turn the link into a plain file and
  // leave real.xml with its old content.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "<R><X Index=\"1\"><V>3</V></X></R>");
}

}  // namespace
