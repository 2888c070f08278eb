#pragma once
// The recent-file profile as the registry holds it, read past the classes
// under test, and one walk through opens and saves that both programs' tests
// run against their own document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "appcommon/FileDocument.h"
#include "appcommon/Prompt.h"
#include "appcommon/WideText.h"
#include "registry/registry.h"
#include "support/FakeViews.h"
#include "support/TempDir.h"

namespace vek::test {

inline std::u16string RecentProfileKey(std::u16string_view program) {
  return u"Software\\Local AppWizard-Generated Applications\\" + std::u16string(program) +
         u"\\Recent File List";
}

// Removes the program's whole profile key, so a document built next starts
// with an empty list.
inline void ClearRecentProfile(std::u16string_view program) {
  const std::u16string key = u"Software\\Local AppWizard-Generated Applications\\" +
                             std::u16string(program);
  RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// File1 to File4 in order: the REG_SZ text as UTF-8, "<missing>" for a
// missing value or key, "<type N>" for a value of another type.
inline std::vector<std::string> RecentProfile(std::u16string_view program) {
  std::vector<std::string> entries;
  HKEY key = nullptr;
  const std::u16string path = RecentProfileKey(program);
  const bool open = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  for (int n = 1; n <= 4; ++n) {
    const std::u16string name = u"File" + app::WidenAscii(std::to_string(n));
    std::vector<BYTE> data(8192);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (!open || RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS) {
      entries.push_back("<missing>");
    } else if (type != REG_SZ) {
      entries.push_back("<type " + std::to_string(type) + ">");
    } else {
      std::u16string text(reinterpret_cast<const char16_t*>(data.data()), size / 2);
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      entries.push_back(app::ToUtf8(text));
    }
  }
  if (open) RegCloseKey(key);
  return entries;
}

// Saves and opens files in a folder of its own through the File Open and
// File Save As of a document newDocument builds (its dialogs answering the
// path) and checks the profile of program after each step: newest first, at
// most four, a path used again moves to the top without a second entry, and a
// failed open or save leaves it alone. A second document built at the end
// reads the list back; otherProgram's profile stays empty.
inline void WalkRecentProfile(std::u16string_view program, std::u16string_view otherProgram,
                              const std::function<std::unique_ptr<app::CFileDocument>()>& newDocument) {
  ClearRecentProfile(program);  // before the document reads it
  const ScopedTempDir temp{"recentwalk"};
  const std::filesystem::path& dir = temp.Path();
  app::CRecordingPrompt prompt;
  const std::unique_ptr<app::CFileDocument> doc = newDocument();
  CFakeViews views;
  doc->SetViews(&views);
  const auto path = [&](const char* name) { return (dir / name).string(); };
  std::ofstream(path("notes.txt")) << "not a document";
  enum class Act { Open, SaveAs };
  struct Step {
    Act Action;
    const char* File;
    std::vector<const char*> Expected;
  };
  const Step steps[] = {
      {Act::SaveAs, "a.doc", {"a.doc"}},
      {Act::SaveAs, "b.doc", {"b.doc", "a.doc"}},
      {Act::Open, "a.doc", {"a.doc", "b.doc"}},
      {Act::SaveAs, "c.doc", {"c.doc", "a.doc", "b.doc"}},
      {Act::SaveAs, "d.doc", {"d.doc", "c.doc", "a.doc", "b.doc"}},
      {Act::SaveAs, "e.doc", {"e.doc", "d.doc", "c.doc", "a.doc"}},  // b falls off
      {Act::Open, "b.doc", {"b.doc", "e.doc", "d.doc", "c.doc"}},
      {Act::Open, "d.doc", {"d.doc", "b.doc", "e.doc", "c.doc"}},
      {Act::Open, "d.doc", {"d.doc", "b.doc", "e.doc", "c.doc"}},
      // Failures leave the list as it was.
      {Act::Open, "missing.doc", {"d.doc", "b.doc", "e.doc", "c.doc"}},
      {Act::Open, "notes.txt", {"d.doc", "b.doc", "e.doc", "c.doc"}},
      {Act::SaveAs, "no-folder/f.doc", {"d.doc", "b.doc", "e.doc", "c.doc"}},
  };
  ASSERT_EQ(RecentProfile(program), std::vector<std::string>(4, "<missing>"));
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Action == Act::Open ? "open " : "save as ") + step.File);
    if (step.Action == Act::Open) {
      views.OpenPath = path(step.File);
      doc->OnFileOpen();
    } else {
      views.SavePath = path(step.File);
      doc->OnFileSaveAs();
    }
    std::vector<std::string> expected;
    for (const char* name : step.Expected) expected.push_back(path(name));
    EXPECT_EQ(doc->RecentFiles().Files(), expected);
    expected.resize(4);  // unused entries hold the empty text
    EXPECT_EQ(RecentProfile(program), expected);
  }
  // Read back as the program starts again.
  EXPECT_EQ(newDocument()->RecentFiles().Files(),
            (std::vector<std::string>{path("d.doc"), path("b.doc"), path("e.doc"), path("c.doc")}));
  // The other program's profile is its own.
  EXPECT_EQ(RecentProfile(otherProgram), std::vector<std::string>(4, "<missing>"));
}

}  // namespace vek::test
