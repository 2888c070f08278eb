// A document named on the editor's command line relative to the working
// folder is opened and told by its full path.
#include <gtest/gtest.h>

#include "TrellanUiFixture.h"

#include "appwidgets/QtText.h"
#include "support/RelativeNames.h"
#include "support/TempDir.h"

namespace {

using vek::test::TrellanUi;

TEST_F(TrellanUi, ADocumentNamedRelativelyIsToldByItsFullPath) {
  vek::test::ScopedTempDir dir("trellanstart-");
  ASSERT_TRUE(vek::test::WriteDocument(dir.File("run.tlan"), 3, u"relative"));
  vek::test::ForEachRelativeName(dir, "run.tlan", "sub/missing.tlan", [&](const vek::test::RelativeName& name) {
    m_Prompt.Clear();
    Start(0, u"6TA", {QString::fromStdString(name.typed)});
    ASSERT_EQ(m_Started, name.opens);
    if (name.opens) {
      EXPECT_EQ(Program(3).Memo, u"relative");
      EXPECT_EQ(Doc().GetPathName(), name.full);
    } else {
      ASSERT_EQ(m_Prompt.Shown().size(), 1u);
      EXPECT_EQ(m_Prompt.Shown()[0].Text,
                vek::app::FromQString(QString::fromStdString("The file " + name.full +
                                                             " could not be read.\nNo such file or directory.")));
    }
    m_App.reset();
  });
}

}  // namespace
