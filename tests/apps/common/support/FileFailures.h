#pragma once
// The ways a document file fails to be read or written, each with the reason
// that the second line of message 1002 or 1003 gives. Both programs' tests
// run them against their own document.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "appcommon/FileDocument.h"
#include "appcommon/Prompt.h"
#include "appcommon/WideText.h"
#include "support/TempDir.h"
#include "testsupport/save_faults.h"

namespace vek::test {

struct FILEFAILURE {
  std::string Name;
  std::string Path;
  std::u16string Reason;
  int InjectedError = 0;  // the errno the save's write fails with (0: none)
};

// Files in dir that cannot be read: `truncated` is the program's own document
// cut off in its second line, `otherKind` the other program's document.
inline std::vector<FILEFAILURE> ReadFailures(const ScopedTempDir& dir, const std::string& truncated,
                                             const std::string& otherKind, const std::u16string& otherKindReason) {
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  std::vector<FILEFAILURE> cases{
      {"truncated", write("truncated", truncated), u"XML error at line 2: Start-end tags mismatch."},
      {"garbage", write("garbage", "\x01\x02 garbage \xff"),
       u"XML error at line 1: bytes that are not UTF-8 text (0xFF)."},
      {"empty", write("empty", ""), u"XML error at line 1: no element."},
      {"other kind", write("other", otherKind), otherKindReason},
      {"missing", dir.File("missing"), u"No such file or directory."},
      {"folder", dir.Path().string(), u"It is a folder, not a file."},
  };
  // Permission bits do not bind a privileged user.
  if (::geteuid() != 0) {
    const std::string locked = write("locked", truncated);
    ::chmod(locked.c_str(), 0);
    cases.push_back({"unreadable", locked, u"Permission denied."});
  }
  return cases;
}

// Saves that fail: a missing folder, a read-only file, a folder in the way,
// a read-only folder (not for root), and (injected, since a test cannot have
// them for real) a read-only file system and a full disk.
inline std::vector<FILEFAILURE> WriteFailures(const ScopedTempDir& dir) {
  const std::string readOnly = dir.File("read-only");
  std::ofstream(readOnly) << "old";
  ::chmod(readOnly.c_str(), 0444);
  std::filesystem::create_directories(dir.Path() / "folder");
  std::vector<FILEFAILURE> cases{
      {"no folder", dir.File("no/such/folder/x"), u"No such file or directory."},
      {"read-only file", readOnly, u"Permission denied."},
      {"folder in the way", dir.File("folder"), u"It is a folder, not a file."},
      {"read-only file system", dir.File("x"), u"Read-only file system.", EROFS},
      {"disk full", dir.File("x"), u"No space left on the device.", ENOSPC},
  };
  // Permission bits do not bind a privileged user.
  if (::geteuid() != 0) {
    std::filesystem::create_directories(dir.Path() / "read-only-folder");
    ::chmod((dir.Path() / "read-only-folder").c_str(), 0555);
    cases.push_back({"read-only folder", dir.File("read-only-folder/x"), u"Permission denied."});
  }
  return cases;
}

// Rewrites the saved file's "<Memo>from file</Memo>" with control characters
// in it, as an older version wrote them; a file without that memo fails.
inline void PutControlCharactersInMemo(const std::string& path) {
  std::string text;
  {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string memo = "<Memo>from file</Memo>";
  ASSERT_NE(text.find(memo), std::string::npos);
  text.replace(text.find(memo), memo.size(), "<Memo>from&#1; file&#27;</Memo>");
  std::ofstream(path, std::ios::trunc) << text;
}

// Fails the write of one save with `error` (0: nothing put in).
class ScopedSaveError : public ScopedSaveFault {
 public:
  explicit ScopedSaveError(int error) : ScopedSaveFault("write", error) {}
};

// The files of a program's kind that these cases read.
struct DOCUMENTFILES {
  std::string Truncated;  // the program's own document cut off in its second line
  std::string OtherKind;  // the other program's document
  std::u16string OtherKindReason;
};

// Every read and write failure of doc gives message 1002 or 1003 (through the
// recording prompt) with the path on its first line, as always, and the
// reason on the second.
inline void ExpectFileFailureMessages(const ScopedTempDir& dir, app::CRecordingPrompt& prompt, app::CFileDocument& doc,
                                      const DOCUMENTFILES& document) {
  auto expectOne = [&](const std::u16string& text) {
    ASSERT_EQ(prompt.Shown().size(), 1u);
    EXPECT_EQ(prompt.Shown()[0].Text, text);
  };
  for (const auto& c : ReadFailures(dir, document.Truncated, document.OtherKind, document.OtherKindReason)) {
    SCOPED_TRACE(c.Name);
    prompt.Clear();
    EXPECT_FALSE(doc.OnOpenDocument(c.Path));
    expectOne(u"The file " + app::FromUtf8(c.Path) + u" could not be read.\n" + c.Reason);
  }
  for (const auto& c : WriteFailures(dir)) {
    SCOPED_TRACE(c.Name);
    prompt.Clear();
    ScopedSaveError injected(c.InjectedError);
    EXPECT_FALSE(doc.OnSaveDocument(c.Path));
    expectOne(u"The file " + app::FromUtf8(c.Path) + u" could not be writen.\n" + c.Reason);
  }
}

}  // namespace vek::test
