// Test entry point: every test process gets its own state directory, and runs
// under a decimal-comma locale when the machine has one, so that any number
// that leaks the locale into a file, the registry or a command shows up.
// Window tests also get one QApplication (on the offscreen platform under ctest).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

#include "testsupport/state.h"

#ifdef VEK_TEST_GUI
#include <QApplication>
#include <QLocale>
#endif

namespace {

const char* UseTestLocale() {
  const char* wanted = std::getenv("VEK_TEST_LOCALE");
  const char* name = wanted ? wanted : "de_DE.UTF-8";
  if (std::setlocale(LC_ALL, name)) {
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vek::test::ScopedStateDir state;
#ifdef VEK_TEST_GUI
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Qt sets the C locale from the environment; the test locale goes on top.
  const char* name = UseTestLocale();
  QLocale::setDefault(QLocale(QString::fromLatin1(name)));
#else
  UseTestLocale();
#endif
  return RUN_ALL_TESTS();
}
