#include "appwidgets/ProgramMain.h"

#include <cstdio>
#include <cstdlib>

namespace vek::app {

bool CheckDisplay(const char* program, const char* argv0) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  std::fprintf(stderr, "%s: no display found; to run it without one use Xvfb: xvfb-run -a %s\n",
               program, argv0);
  return false;
}

}  // namespace vek::app
