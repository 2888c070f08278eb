#include "appwidgets/ProgramMain.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vek::app {

std::optional<int> AnswerCommandLine(int argc, char** argv, const PROGRAMINFO& program) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;  // what follows is a file name
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: %s [FILE]\n"
          "%s\n"
          "FILE, when given, is %s opened at start-up.\n"
          "\n"
          "  --help      show this help\n"
          "  --version   show the version\n"
          "\n"
          "The program needs a display; without one run it under Xvfb: xvfb-run -a %s\n",
          program.Name, program.Purpose, program.Document, program.Name);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s (Vek suite) %s\n", program.Name, program.Version);
      return 0;
    }
  }
  return std::nullopt;
}

bool CheckDisplay(const char* program, const char* argv0) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  std::fprintf(stderr, "%s: no display found; to run it without one use Xvfb: xvfb-run -a %s\n", program, argv0);
  return false;
}

bool OpenStartDocument(CFileDocument& doc, const QStringList& arguments) {
  const bool ok = arguments.isEmpty() ? doc.OnNewDocument() : doc.OnOpenDocument(arguments.front().toStdString());
  if (!ok) doc.SetViews(nullptr);
  return ok;
}

}  // namespace vek::app
