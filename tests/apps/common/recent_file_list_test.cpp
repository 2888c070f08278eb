#include "appcommon/RecentFileList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appcommon/Registry.h"
#include "support/RecentProfile.h"

namespace {

using vek::app::CRecentFileList;

// A profile left by an earlier run with a gap in it: the list closes the gap
// on reading and writes itself back without it.
TEST(AppCommonRecentFiles, AGapInTheProfileIsClosed) {
  vek::test::ClearRecentProfile(u"Gaps");
  {
    vek::app::CRegistry registry;
    ASSERT_EQ(registry.Open(u"Gaps\\Recent File List", 0, HKEY_CURRENT_USER,
                            u"Software\\Local AppWizard-Generated Applications", 0),
              ERROR_SUCCESS);
    registry.WriteString(u"File1", u"/data/one");
    registry.WriteString(u"File2", u"");
    registry.WriteString(u"File3", u"/data/thr\u00e9e");
  }
  CRecentFileList list(u"Gaps");
  list.Load();
  EXPECT_EQ(list.Files(), (std::vector<std::string>{"/data/one", "/data/thr\xc3\xa9" "e"}));
  list.Add("");  // nothing to record
  list.Add("/data/two");
  EXPECT_EQ(vek::test::RecentProfile(u"Gaps"),
            (std::vector<std::string>{"/data/two", "/data/one", "/data/thr\xc3\xa9" "e", ""}));
}

// Two copies of a program, each with the list it read at start: the second
// to record a file keeps the first one's entry instead of writing its stale
// list over it.
TEST(AppCommonRecentFiles, TwoCopiesOfAProgramKeepEachOthersEntries) {
  vek::test::ClearRecentProfile(u"Copies");
  CRecentFileList first(u"Copies");
  CRecentFileList second(u"Copies");
  first.Load();
  second.Load();
  first.Add("/data/first.tlan");
  second.Add("/data/second.tlan");
  EXPECT_EQ(vek::test::RecentProfile(u"Copies"),
            (std::vector<std::string>{"/data/second.tlan", "/data/first.tlan", "", ""}));
  first.Add("/data/first.tlan");
  EXPECT_EQ(vek::test::RecentProfile(u"Copies"),
            (std::vector<std::string>{"/data/first.tlan", "/data/second.tlan", "", ""}));
}

}  // namespace
