#pragma once
// The windows' icons, loaded once per process: every frame, tree and page
// that is built again (New, pane switches) takes them from here.
#include <QIcon>
#include <QStyle>

namespace vek::trellan {

QIcon StandardIcon(QStyle::StandardPixmap which);

}  // namespace vek::trellan
