#pragma once
// The entry point both desktop programs share: --help and --version answer on
// standard output without a display; without a display the program says how
// to run under Xvfb and ends; otherwise the Qt application, the prompt
// service with the program's title, and the program's application object.
#include <QApplication>
#include <QStringList>
#include <optional>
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

// --help (-h) and --version: the text on standard output and the exit code
// 0. Nothing (the program starts) for any other command line; the options
// Qt itself takes (-platform, -style ...) are left to it.
std::optional<int> AnswerCommandLine(int argc, char** argv, const PROGRAMINFO& program);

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
  if (const std::optional<int> answered = AnswerCommandLine(argc, argv, program)) return *answered;
  if (!CheckDisplay(program.Name, argv[0])) return 1;
  QApplication application(argc, argv);
  CQtPromptService prompt(ToQString(title));
  App app;
  if (!app.InitInstance(application.arguments().mid(1))) return 1;
  return application.exec();
}

}  // namespace vek::app
