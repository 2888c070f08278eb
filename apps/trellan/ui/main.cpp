// The sequence editor.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "TrellanApp.h"
#include "appwidgets/QtPromptService.h"
#include "appwidgets/QtText.h"
#include "trellan/TrellanMessages.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "Trellan: no display found; to run it without one use Xvfb: "
                 "xvfb-run -a %s\n",
                 argv[0]);
    return 1;
  }
  QApplication application(argc, argv);
  vek::app::CQtPromptService prompt(vek::app::ToQString(vek::trellan::LoadMessage(vek::trellan::IDS_APP_TITLE)));
  vek::trellan::CTrellanApp trellan;
  if (!trellan.InitInstance(application.arguments().mid(1))) return 1;
  return application.exec();
}
