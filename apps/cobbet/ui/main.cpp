// The setup-memory tool.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "CobbetApp.h"
#include "appwidgets/QtPromptService.h"
#include "appwidgets/QtText.h"
#include "cobbet/CobbetMessages.h"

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
                 "Cobbet: no display found; to run it without one use Xvfb: xvfb-run -a %s\n",
                 argv[0]);
    return 1;
  }
  QApplication application(argc, argv);
  vek::app::CQtPromptService prompt(
      vek::app::ToQString(vek::cobbet::LoadMessage(vek::cobbet::IDS_APP_TITLE)));
  vek::cobbet::CCobbetApp cobbet;
  if (!cobbet.InitInstance(application.arguments().mid(1))) return 1;
  return application.exec();
}
