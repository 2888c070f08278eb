#pragma once
// The entry point both desktop programs share: without a display they say
// how to run under Xvfb and end; otherwise the Qt application, the prompt
// service with the program's title, and the program's application object.
#include <QApplication>
#include <string_view>

#include "appwidgets/QtPromptService.h"
#include "appwidgets/QtText.h"

namespace vek::app {

// True when a display can be reached; otherwise tells on stderr how `program`
// (started as `argv0`) runs under Xvfb.
bool CheckDisplay(const char* program, const char* argv0);

// App offers InitInstance(arguments) and stays alive while the program runs.
template <class App>
int RunProgram(int argc, char** argv, const char* program, std::u16string_view title) {
  if (!CheckDisplay(program, argv[0])) return 1;
  QApplication application(argc, argv);
  CQtPromptService prompt(ToQString(title));
  App app;
  if (!app.InitInstance(application.arguments().mid(1))) return 1;
  return application.exec();
}

}  // namespace vek::app
