/*
 * Handles the steps of program start: reading the command line, looking for a display and opening
 * the first document. ParseCommandLine either fills in a document name or sets an exit code,
 * having already printed the help, the version or the error. Options meant for Qt are recognised
 * only so that they and their values are not mistaken for errors or file names. OpenStartDocument
 * then opens the named file or begins a new document.
 */
#include "appwidgets/ProgramMain.h"

#include <QFileInfo>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <string_view>

namespace vek::app {

namespace {

// The options Qt itself takes (with one dash or two), left to it.
struct QTOPTION {
  std::string_view Name;
  // True when the value may stand in the next argument, which the parser must then skip.
  bool TakesValue;
};
constexpr QTOPTION kQtOptions[] = {
    {"platform", true},  {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true},
    {"display", true},   {"geometry", true},          {"title", true},         {"name", true},
    {"style", true},     {"stylesheet", true},        {"qmljsdebugger", true}, {"reverse", false},
    {"widgetcount", false}, {"nograb", false},        {"dograb", false},       {"sync", false},
};

// "--style=fusion" loses one dash, then the other, and is cut at '=' to "style"; "-style" ends at
// the same name. An argument without a dash gives nullptr.
const QTOPTION* FindQtOption(std::string_view arg) {
  if (arg.starts_with("--")) arg.remove_prefix(1);
  if (!arg.starts_with('-')) return nullptr;
  arg.remove_prefix(1);
  const std::string_view name = arg.substr(0, arg.find('='));
  for (const QTOPTION& option : kQtOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

// Writes to stderr, so the message does not mix with output on stdout, and returns the exit code
// for the caller to pass on.
int UsageError(const PROGRAMINFO& program, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.Name, problem.c_str(),
               program.Name);
  return 2;
}

}  // namespace

// Exit stays unset when the program should go on starting. Mistakes are only noted during the
// loop, so "--bogus --help" still prints the help and exits with 0.
COMMANDLINE ParseCommandLine(int argc, char** argv, const PROGRAMINFO& program) {
  COMMANDLINE line;
  bool namesOnly = false;  // after "--" every argument is a file name
  // Each of the two keeps the first mistake of its kind; at the end a bad option is reported ahead
  // of a surplus file name.
  std::optional<std::string> unknown;
  std::optional<std::string> extra;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!namesOnly && arg == "--") {
      namesOnly = true;
      continue;
    }
    if (!namesOnly && (arg == "--help" || arg == "-h")) {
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
      line.Exit = 0;
      return line;
    }
    if (!namesOnly && arg == "--version") {
      std::printf("%s (Vek suite) %s\n", program.Name, program.Version);
      line.Exit = 0;
      return line;
    }
    // The size test lets a lone "-" through as a file name. After "--" a name such as "-x" is
    // taken as it is too.
    if (!namesOnly && arg.size() > 1 && arg.front() == '-') {
      const QTOPTION* qt = FindQtOption(arg);
      if (!qt) {
        if (!unknown) unknown = "unknown option \"" + std::string(arg) + "\"";
      } else if (qt->TakesValue && arg.find('=') == std::string_view::npos) {
        // "-platform offscreen" skips two arguments, so that "offscreen" does not become the
        // document; "-platform=offscreen" carries its value and skips one.
        if (i + 1 >= argc && !unknown) unknown = std::string(arg) + " needs a value";
        ++i;
      }
      continue;
    }
    if (line.Document) {
      if (!extra) extra = "one document at most: \"" + std::string(arg) + "\" is one too many";
      continue;
    }
    line.Document = std::string(arg);
  }
  // --help anywhere wins over a mistake, as with the tools.
  if (unknown || extra) line.Exit = UsageError(program, unknown ? *unknown : *extra);
  return line;
}

// One variable that is set and not empty is enough; no connection is tried. QT_QPA_PLATFORM counts
// because it can name a Qt platform that needs no display, such as offscreen.
bool CheckDisplay(const char* program, const char* argv0) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  std::fprintf(stderr, "%s: no display found; to run it without one use Xvfb: xvfb-run -a %s\n", program, argv0);
  return false;
}

// Reads only the first argument. When the new or opened document fails, its views are set to null
// before false is returned.
bool OpenStartDocument(CFileDocument& doc, const QStringList& arguments) {
  // The document and any message about it name the file by its full path,
  // whatever folder the program was started in.
  const bool ok = arguments.isEmpty()
                      ? doc.OnNewDocument()
                      : doc.OnOpenDocument(QFileInfo(arguments.front()).absoluteFilePath().toStdString());
  if (!ok) doc.SetViews(nullptr);
  return ok;
}

}  // namespace vek::app
