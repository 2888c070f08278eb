// Test entry point: every test process gets its own state directory, and runs
// under a decimal-comma locale when the machine has one, so that any number
// that leaks the locale into a file, the registry or a command shows up.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>

#include "testsupport/state.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* wanted = std::getenv("VEK_TEST_LOCALE");
  const char* name = wanted ? wanted : "de_DE.UTF-8";
  if (std::setlocale(LC_ALL, name)) {
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
  }
  vek::test::ScopedStateDir state;
  return RUN_ALL_TESTS();
}
