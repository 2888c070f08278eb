/*
 * Exercises three layers that build on each other: parsing a resource name into a status and an
 * address, reading alias lines whose targets are such names, and resolving a caller's name against
 * those aliases. The canonical spelling ties them together, since it is what parsing returns, what
 * an alias with a resource-style name is stored under, and what lookups compare by. Alias text is
 * given in memory, so the cases depend on strings alone.
 */
#include <gtest/gtest.h>

#include "alias_file.h"
#include "resolver.h"
#include "resource_name.h"
#include "visa/visacom.h"
#include "visa_error.h"

namespace vek::visa {
namespace {

// Rows that expect a failure leave canonical null, so it may be read only after the expected
// status has been checked.
struct NameCase {
  const char* text;
  ParseStatus status;
  const char* canonical;  // for kOk
};

// Short forms are filled in and numbers rewritten. For example, "usb::2391::6038::MY123::1::instr"
// gains board 0, and its decimal ids become 0x0957 and 0x1796.
TEST(VisaResourceName, ParsesTheSupportedFormsIgnoringCase) {
  // The colon rows fix where a serial number starts and ends. In "USB::1::2:::A" the first two
  // colons separate and the third belongs to the serial ":A", which survives being written out
  // again. A serial ending in a colon is refused, because "A:" followed by "::INSTR" puts three
  // colons in a row.
  const NameCase cases[] = {
      {"GPIB0::1::INSTR", ParseStatus::kOk, "GPIB0::1::INSTR"},
      {"gpib::5", ParseStatus::kOk, "GPIB0::5::INSTR"},
      {"GPIB1::3::7::instr", ParseStatus::kOk, "GPIB1::3::7::INSTR"},
      {"GPIB0::31::INSTR", ParseStatus::kInvalid, nullptr},
      {"GPIB0::INTFC", ParseStatus::kUnsupported, nullptr},
      {"ASRL1::INSTR", ParseStatus::kOk, "ASRL1::INSTR"},
      {"asrl3", ParseStatus::kOk, "ASRL3::INSTR"},
      {"ASRL/dev/ttyUSB0::INSTR", ParseStatus::kOk, "ASRL/dev/ttyUSB0::INSTR"},
      {"asrl/dev/ttyUSB0::instr", ParseStatus::kOk, "ASRL/dev/ttyUSB0::INSTR"},  // path keeps its case
      {"ASRL/etc/passwd::INSTR", ParseStatus::kInvalid, nullptr},
      {"ASRL/dev/../etc/passwd::INSTR", ParseStatus::kInvalid, nullptr},
      {"ASRL/dev/./ttyS0::INSTR", ParseStatus::kInvalid, nullptr},
      {"ASRL1::SOCKET", ParseStatus::kInvalid, nullptr},
      {"TCPIP0::127.0.0.1::5025::SOCKET", ParseStatus::kOk, "TCPIP0::127.0.0.1::5025::SOCKET"},
      {"tcpip::Load-1.lab::5025::socket", ParseStatus::kOk, "TCPIP0::Load-1.lab::5025::SOCKET"},
      {"TCPIP0::host::0::SOCKET", ParseStatus::kInvalid, nullptr},
      {"TCPIP0::host::65536::SOCKET", ParseStatus::kInvalid, nullptr},
      {"TCPIP0::host::INSTR", ParseStatus::kUnsupported, nullptr},
      {"TCPIP0::ho st::5025::SOCKET", ParseStatus::kInvalid, nullptr},
      {"USB0::0x0957::0x1796::MY123::INSTR", ParseStatus::kOk, "USB0::0x0957::0x1796::MY123::INSTR"},
      {"usb::2391::6038::MY123::1::instr", ParseStatus::kOk, "USB0::0x0957::0x1796::MY123::1::INSTR"},
      {"USB0::0x10000::0x1::S::INSTR", ParseStatus::kInvalid, nullptr},
      {"USB0::0x1::0x2::S::RAW", ParseStatus::kUnsupported, nullptr},
      {"VXI0::1::INSTR", ParseStatus::kUnsupported, nullptr},
      {"", ParseStatus::kInvalid, nullptr},
      {"COM1", ParseStatus::kInvalid, nullptr},
      {"GPIB0::1::INSTR\n", ParseStatus::kInvalid, nullptr},
      // Serial numbers next to the "::" separators.
      {"USB::1::2::A:", ParseStatus::kInvalid, nullptr},
      {"USB0::0x0001::0x0002::A:::INSTR", ParseStatus::kInvalid, nullptr},
      {"USB::1::2::A:::3", ParseStatus::kInvalid, nullptr},
      {"USB::1::2:::A", ParseStatus::kOk, "USB0::0x0001::0x0002:::A::INSTR"},
      {"USB::1::2::A:B::INSTR", ParseStatus::kOk, "USB0::0x0001::0x0002::A:B::INSTR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ParsedName p = ParseResourceName(c.text);
    EXPECT_EQ(p.status, c.status);
    // This tests the expected status rather than the parsed one: canonical is null in the other
    // rows, and a string must not be compared with a null pointer.
    if (c.status == ParseStatus::kOk) {
      EXPECT_EQ(p.address.canonical, c.canonical);
      // A name the library reports must open again as the same resource.
      ParsedName again = ParseResourceName(p.address.canonical);
      EXPECT_EQ(again.status, ParseStatus::kOk);
      EXPECT_EQ(again.address.canonical, p.address.canonical);
    }
  }
}

// Names near the length limit whose canonical form grows past it.
TEST(VisaResourceName, CanonicalFormsStayWithinTheLengthLimit) {
  const std::string path = "ASRL/dev/";
  // The prefix has 9 characters and "::INSTR" has 7. The second row therefore has 1008 letters,
  // which makes 1017 typed and 1024 written out. The limit applies to the written form, so a name
  // of 1024 typed characters without the suffix is refused too.
  const struct {
    std::string name;
    ParseStatus status;
  } cases[] = {
      {path + std::string(1024 - path.size(), 'b'), ParseStatus::kInvalid},  // "::INSTR" makes 1031
      {path + std::string(1024 - path.size() - 7, 'b'), ParseStatus::kOk},   // exactly 1024 written
      {path + std::string(1024 - path.size() - 7, 'b') + "::INSTR", ParseStatus::kOk},
      {path + std::string(1024 - path.size(), 'b') + "::INSTR", ParseStatus::kInvalid},
  };
  for (const auto& c : cases) {
    // Traces the length, since the name itself would flood the output with a thousand letters.
    SCOPED_TRACE(c.name.size());
    ParsedName p = ParseResourceName(c.name);
    EXPECT_EQ(p.status, c.status);
    if (p.status == ParseStatus::kOk) {
      EXPECT_LE(p.address.canonical.size(), 1024u);
      EXPECT_EQ(ParseResourceName(p.address.canonical).address.canonical, p.address.canonical);
    }
  }
}

// Board numbers count from 1 while the ttyS nodes count from 0, so ASRL12 is /dev/ttyS11. Board 0
// has no node before it and yields an empty device.
TEST(VisaResourceName, SerialBoardNumberNamesTheDeviceNode) {
  EXPECT_EQ(ParseResourceName("ASRL1::INSTR").address.device, "/dev/ttyS0");
  EXPECT_EQ(ParseResourceName("ASRL12::INSTR").address.device, "/dev/ttyS11");
  EXPECT_EQ(ParseResourceName("ASRL0::INSTR").address.device, "");
}

TEST(VisaAliasFile, ParsesLinesAndSkipsWhatDoesNotFollowTheForm) {
  // Four of these ten lines are dropped for their content, besides the comment and the blank line.
  // The carriage return on the first alias must not become part of its type.
  auto aliases = ParseAliases(
      "# the virtual load\n"
      "GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET type=1\r\n"
      "\n"
      "gpib0::2 = TCPIP0::127.0.0.1::5026::SOCKET\n"   // type from the name: GPIB
      "bench-load = ASRL/dev/ttyUSB0::INSTR\n"        // any name; type from the target
      "ASRL7::INSTR = TCPIP0::localhost::4000::SOCKET type=4\n"
      "broken line without equals\n"
      "GPIB0::3::INSTR = GPIB0::4::INSTR\n"           // a target must be reachable directly
      "GPIB0::5::INSTR = TCPIP0::h::1::SOCKET type=3\n"  // unknown interface type
      "GPIB0::6::INSTR = TCPIP0::h::1::SOCKET colour=red\n");
  // Stops the test on a wrong count, since the indexing below would run past the end.
  ASSERT_EQ(aliases.size(), 4u);
  EXPECT_EQ(aliases[0].name, "GPIB0::1::INSTR");
  EXPECT_EQ(aliases[0].interface_type, 1);
  EXPECT_EQ(aliases[0].target.port, 5025);
  // A name that parses as a resource is stored in canonical form; "bench-load" does not parse and
  // keeps its spelling.
  EXPECT_EQ(aliases[1].name, "GPIB0::2::INSTR");
  EXPECT_EQ(aliases[1].interface_type, 1);
  EXPECT_EQ(aliases[2].name, "bench-load");
  EXPECT_EQ(aliases[2].interface_type, 4);
  // An explicit type changes only what is reported: the target of this serial alias is still a TCP
  // socket.
  EXPECT_EQ(aliases[3].interface_type, 4);
  EXPECT_EQ(aliases[3].target.kind, ResourceKind::kTcpSocket);
}

TEST(VisaAliasFile, TakesTrailingCommentsAndReportsLinesThatAreNotAliases) {
  AliasFile file = ParseAliasFile(
      "# bench\n"
      "GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET type=1   # the virtual load\n"
      "GPIB0::2::INSTR = USB0::0x0957::0x1796::SN#1::INSTR # '#' inside a word is not a comment\n"
      "broken line without equals\n"
      "GPIB0::3::INSTR = GPIB0::4::INSTR\n"
      "GPIB0::5::INSTR = TCPIP0::h::1::SOCKET type=3\n"
      "GPIB0::6::INSTR = TCPIP0::h::1::SOCKET colour=red\n"
      "GPIB0::7::INSTR = TCPIP0::h::99999::SOCKET\n"
      " = ASRL1::INSTR\n"
      "GPIB0::8::INSTR =   # nothing\n");
  ASSERT_EQ(file.aliases.size(), 2u);
  EXPECT_EQ(file.aliases[0].name, "GPIB0::1::INSTR");
  EXPECT_EQ(file.aliases[0].interface_type, 1);
  EXPECT_EQ(file.aliases[1].target.serial_number, "SN#1");

  struct Expected {
    int line;
    const char* says;
  };
  // Line numbers start at 1 and include comments and good aliases, so the first bad line is 4.
  const Expected expected[] = {
      {4, "no '='"},
      {5, "target \"GPIB0::4::INSTR\" is a GPIB name"},
      {6, "\"type=3\" is not an interface type"},
      {7, "unexpected \"colour=red\""},
      {8, "port \"99999\" is out of range (1 to 65535)"},
      {9, "no name before '='"},
      {10, "no target after '='"},
  };
  ASSERT_EQ(file.problems.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].says);
    EXPECT_EQ(file.problems[i].line, expected[i].line);
    EXPECT_NE(file.problems[i].reason.find(expected[i].says), std::string::npos) << file.problems[i].reason;
  }
  // Seven problems went in and the text ends with "and 2 more", so five are spelled out.
  const std::string text = DescribeProblems("/s/visa/aliases.conf", file.problems);
  // With position 0, rfind can match only at the start, which makes this a prefix check.
  EXPECT_EQ(text.rfind("/s/visa/aliases.conf has lines that are not aliases (line 4: no '='", 0), 0u) << text;
  EXPECT_NE(text.find("; and 2 more)"), std::string::npos) << text;
  EXPECT_EQ(text.back(), ')') << text;
}

// Turns the thrown error into its code for comparison. S_OK means the name resolved; exceptions of
// other types pass through and fail the test.
HRESULT ResolveError(std::string_view name, const std::vector<Alias>& aliases) {
  try {
    Resolve(name, aliases);
  } catch (const VisaError& e) {
    return e.code();
  }
  return S_OK;
}

TEST(VisaResolver, AliasWinsAndMatchesAnySpellingOfItsName) {
  auto aliases = ParseAliases("GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET\n"
                              "Bench = TCPIP0::127.0.0.1::6000::SOCKET type=7\n");
  // All three spellings share one canonical form, "GPIB::1" by gaining its board and suffix.
  for (const char* spelling : {"GPIB0::1::INSTR", "gpib0::1::instr", "GPIB::1"}) {
    ResolvedResource r = Resolve(spelling, aliases);
    EXPECT_EQ(r.name, "GPIB0::1::INSTR");
    EXPECT_EQ(r.interface_type, 1);
    EXPECT_EQ(r.target.port, 5025);
  }
  // A free-form name matches in any letter case and comes back as the alias file spells it.
  ResolvedResource bench = Resolve("BENCH", aliases);
  EXPECT_EQ(bench.name, "Bench");
  EXPECT_EQ(bench.interface_type, 7);
  // An alias shares the lock of its target.
  EXPECT_EQ(LockKeyOf(Resolve("GPIB0::1::INSTR", aliases)),
            LockKeyOf(Resolve("tcpip0::127.0.0.1::5025::SOCKET", aliases)));

  // With no alias matching, the name resolves to itself in canonical form, with its own interface
  // type.
  ResolvedResource direct = Resolve("TCPIP::127.0.0.1::7::SOCKET", aliases);
  EXPECT_EQ(direct.name, "TCPIP0::127.0.0.1::7::SOCKET");
  EXPECT_EQ(direct.interface_type, 6);

  // A well-formed name that nothing can serve is "not found", whereas text that is neither an
  // alias nor a resource name is an invalid name.
  EXPECT_EQ(ResolveError("GPIB0::9::INSTR", aliases), E_VISA_RSRC_NFOUND);  // no GPIB hardware
  EXPECT_EQ(ResolveError("TCPIP0::h::INSTR", aliases), E_VISA_RSRC_NFOUND);
  EXPECT_EQ(ResolveError("nonsense", aliases), E_VISA_INV_RSRC_NAME);
}

}  // namespace
}  // namespace vek::visa
