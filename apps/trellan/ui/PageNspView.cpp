/*
 * Only the constructor needs code here; it passes the caption on.
 */
#include "PageNspView.h"

namespace vek::trellan {

CPageNspView::CPageNspView(QWidget* parent) : app::CValidatePropPage(tr("NSP View"), parent) {}

}  // namespace vek::trellan
