// A document named on the editor's command line relative to the working
// folder is opened and told by its full path.
#include <gtest/gtest.h>

#include "TrellanUiFixture.h"

#include <filesystem>

#include "appwidgets/QtText.h"
#include "support/TempDir.h"

namespace {

using vek::test::TrellanUi;

TEST_F(TrellanUi, ADocumentNamedRelativelyIsToldByItsFullPath) {
  vek::test::ScopedTempDir dir("trellanstart-");
  ASSERT_TRUE(vek::test::WriteDocument(dir.File("run.tlan"), 3, u"relative"));
  std::filesystem::create_directories(dir.Path() / "sub");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  struct Case {
    const char* typed;
    bool opens;
  };
  const Case cases[] = {{"run.tlan", true}, {"./sub/../run.tlan", true}, {"sub/missing.tlan", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_Prompt.Clear();
    Start(0, u"6TA", {QString::fromUtf8(c.typed)});
    const std::string full = (dir.Path() / (c.opens ? "run.tlan" : c.typed)).string();
    ASSERT_EQ(m_Started, c.opens);
    if (c.opens) {
      EXPECT_EQ(Program(3).Memo, u"relative");
      EXPECT_EQ(Doc().GetPathName(), full);
    } else {
      ASSERT_EQ(m_Prompt.Shown().size(), 1u);
      EXPECT_EQ(m_Prompt.Shown()[0].Text,
                vek::app::FromQString(QString::fromStdString("The file " + full + " could not be read.\nNo such file or directory.")));
    }
    m_App.reset();
  }
  std::filesystem::current_path(before);
}

}  // namespace
