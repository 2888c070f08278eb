// Every number text of the files and the registry must be the same bytes
// under a decimal-comma locale as under "C".
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "text/number_text.h"
#include "appcommon/Registry.h"
#include "appcommon/XmlFile.h"
#include "support/CommaLocale.h"

namespace {

using namespace vek::app;
using namespace vek::text;

// Defaulted equality compares all four members, the two parsed numbers exactly, so a single
// altered byte tells two runs apart.
struct NUMBERTEXTS {
  std::string Xml;
  std::vector<BYTE> Registry;
  float Parsed = 0;
  double RegistryRead = 0;

  bool operator==(const NUMBERTEXTS&) const = default;
};

NUMBERTEXTS Produce() {
  NUMBERTEXTS out;
  CXmlFile file("");
  vek::app::CXmlWriteNode root = file.CreateRoot("R");
  root.SetFloat("F", 1234.5678f, 4);
  root.SetFloat("F", -0.5f, 6);
  root.SetInt("I", -25536);
  // A value above a million brings out digit grouping as well: text that followed the comma locale
  // would read 1.000.000,250 instead of 1000000.250.
  out.Xml = file.ToText() + FormatFixed(1e6 + 0.25, 3);
  out.Parsed = CXmlNode::FloatFromText("1234.5");

  CRegistry registry;
  registry.Open(u"Locale", 0, HKEY_CURRENT_USER, u"Software\\Quelmor", 0);
  registry.WriteDouble(u"D", 1234.5);
  // Going in, the room in bytes; coming out, the bytes stored, to which the vector is then cut so
  // that padding stays out of the comparison.
  DWORD size = 64;
  out.Registry.resize(size);
  RegQueryValueExW(registry.GetKey(), u"D", nullptr, nullptr, out.Registry.data(), &size);
  out.Registry.resize(size);
  registry.ReadDouble(u"D", out.RegistryRead, 0.0);
  return out;
}

TEST(AppCommonLocaleBytes, NumberTextsIgnoreTheLocale) {
  NUMBERTEXTS classic;
  {
    vek::test::ScopedClassicLocale c;
    classic = Produce();
  }
  // The float nearest to 1234.5678 is about 1234.567749, hence the 7 as fourth decimal.
  EXPECT_EQ(classic.Xml, "<R><F>1234.5677</F><F>-0.500000</F><I>-25536</I></R>1000000.250");
  EXPECT_FLOAT_EQ(classic.Parsed, 1234.5f);
  EXPECT_DOUBLE_EQ(classic.RegistryRead, 1234.5);

  vek::test::ScopedCommaLocale comma;
  if (!comma.HasCLocale()) std::printf("note: no de_DE.UTF-8 here; the C++ locale alone is switched\n");
  EXPECT_EQ(Produce(), classic);
}

}  // namespace
