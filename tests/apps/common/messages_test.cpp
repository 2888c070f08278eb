/*
 * Checks message look-up by id and the filling in of a file path, including a caller's own table
 * that takes precedence over the shared texts.
 */
#include "appcommon/Messages.h"

#include <gtest/gtest.h>

namespace {

using namespace vek::app;

TEST(AppCommonMessages, TextsByIdAndFormatting) {
  EXPECT_EQ(LoadMessage(IDS_FILE_NOT_WRITTEN), u"The file %s could not be writen.");
  EXPECT_EQ(LoadMessage(IDS_NOT_RILLO_FILE),
            u"The specified file could not be read, is not a valid Rillo file, or different speed type.");
  EXPECT_EQ(LoadMessage(999), u"");
  // The %s inside the path must come through as plain text, not be filled in again.
  EXPECT_EQ(FormatMessage(LoadMessage(IDS_FILE_NOT_READ), u"/home/u/a 100%s.tlan"),
            u"The file /home/u/a 100%s.tlan could not be read.");

  static constexpr MESSAGETEXT own[] = {{IDS_TRANSFER_COMPLETED, u"Own text"}};
  EXPECT_EQ(LoadMessage(own, IDS_TRANSFER_COMPLETED), u"Own text");
  EXPECT_EQ(LoadMessage(own, IDS_TRANSFER_ABORTED), u"Transfer has been aborted.");
}

}  // namespace
