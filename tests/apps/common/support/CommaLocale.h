#pragma once
// Switches the process to a decimal-comma locale for one scope: the C library's
// (de_DE.UTF-8 when the machine has it) and the C++ global locale (always, via a
// numpunct facet with ',' and '.'), so any number text that follows the
// locale shows up as different bytes.
#include <clocale>
#include <locale>
#include <string>

namespace vek::test {

class ScopedCommaLocale {
 public:
  ScopedCommaLocale() : m_OldCpp(std::locale()) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_OldC = old ? old : "C";
    m_HasCLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  }
  ~ScopedCommaLocale() {
    std::locale::global(m_OldCpp);
    std::setlocale(LC_ALL, m_OldC.c_str());
  }
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  // Whether the C library itself now writes a decimal comma.
  bool HasCLocale() const { return m_HasCLocale; }

 private:
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale m_OldCpp;
  std::string m_OldC;
  bool m_HasCLocale = false;
};

// Switches both libraries to the "C" locale for one scope.
class ScopedClassicLocale {
 public:
  ScopedClassicLocale() : m_OldCpp(std::locale()) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_OldC = old ? old : "C";
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
  ~ScopedClassicLocale() {
    std::locale::global(m_OldCpp);
    std::setlocale(LC_ALL, m_OldC.c_str());
  }
  ScopedClassicLocale(const ScopedClassicLocale&) = delete;
  ScopedClassicLocale& operator=(const ScopedClassicLocale&) = delete;

 private:
  std::locale m_OldCpp;
  std::string m_OldC;
};

}  // namespace vek::test
