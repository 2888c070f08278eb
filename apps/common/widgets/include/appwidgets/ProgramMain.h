#pragma once
// The entry point both desktop programs share: --help and --version answer on
// standard output without a display; without a display the program says how
// to run under Xvfb and ends; otherwise the Qt application, the prompt
// service with the program's title, and the program's application object.
#include <QApplication>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "appcommon/FileDocument.h"
#include "appwidgets/QtPromptService.h"
#include "appwidgets/QtText.h"

namespace vek::app {

// What a program says about itself on the command line.
struct PROGRAMINFO {
  const char* Name;      // "Trellan"
  const char* Version;   // the suite's version
  const char* Purpose;   // one line: what the program does
  const char* Document;  // the document it opens: "a sequence document (*.tlan)"
};

// What the command line asks for: an exit code when the program must end at
// once, else the document to open (none: a new one).
struct COMMANDLINE {
  std::optional<int> Exit;
  std::optional<std::string> Document;
};

// --help (-h) and --version: the text on standard output and the exit code
// 0. An unknown option or a second document: one line and a pointer to
// --help on standard error, and the exit code 2. The options Qt itself takes
// (-platform, -style ...) are left to it; after "--" every argument is a
// file name.
COMMANDLINE ParseCommandLine(int argc, char** argv, const PROGRAMINFO& program);

// True when a display can be reached; otherwise tells on stderr how `program`
// (started as `argv0`) runs under Xvfb.
bool CheckDisplay(const char* program, const char* argv0);

// The document a start opens: the file the first argument names, else a new
// one. On false (the file could not be read; the document has said why) the
// document is left without windows, for the caller to drop them.
bool OpenStartDocument(CFileDocument& doc, const QStringList& arguments);

// App offers InitInstance(arguments) and stays alive while the program runs.
template <class App>
int RunProgram(int argc, char** argv, const PROGRAMINFO& program, std::u16string_view title) {
  const COMMANDLINE line = ParseCommandLine(argc, argv, program);
  if (line.Exit) return *line.Exit;
  if (!CheckDisplay(program.Name, argv[0])) return 1;
  QApplication application(argc, argv);
  CQtPromptService prompt(ToQString(title));
  App app;
  QStringList document;
  if (line.Document) document << QString::fromLocal8Bit(line.Document->c_str());
  if (!app.InitInstance(document)) return 1;
  return application.exec();
}

}  // namespace vek::app
