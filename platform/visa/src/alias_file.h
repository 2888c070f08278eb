#pragma once
// The alias file (sys::VisaAliasPath()): one alias per line,
//
//   <name> = <target> [type=<n>]
//
// <name> is any resource name callers open (compared ignoring case, e.g.
// GPIB0::1::INSTR); <target> is a resource this library reaches directly
// (TCPIP<b>::<host>::<port>::SOCKET, ASRL..., USB...); type=<n> is the
// hardware interface type the session reports (1 GPIB, 4 ASRL, 6 TCPIP,
// 7 USB), by default the type the name itself implies, else the target's.
// A serial line presented as another interface (GPIB, USB) gets a line feed
// at the end of each written message, as a socket does, since callers leave
// the end of a message to the interface.
// Blank lines and lines starting with '#' are ignored, and a '#' after a
// blank starts a comment to the end of the line. A line that does not follow
// the form is left out and reported (line number and reason), so an open that
// finds nothing can say why. Example:
//
//   # the virtual load as a GPIB instrument
//   GPIB0::1::INSTR = TCPIP0::127.0.0.1::5025::SOCKET type=1   # make run
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "resource_name.h"

namespace vek::visa {

struct Alias {
  std::string name;          // the name as callers see it (canonical when it parses)
  ResourceAddress target;
  SHORT interface_type = 0;  // what the session reports
};

// A line left out: its number (from 1) and why.
struct AliasProblem {
  int line = 0;
  std::string reason;
};

struct AliasFile {
  std::vector<Alias> aliases;
  std::vector<AliasProblem> problems;
};

AliasFile ParseAliasFile(std::string_view text);
std::vector<Alias> ParseAliases(std::string_view text);
// The aliases of a file; a missing or unreadable file gives none. Files larger
// than kMaxAliasFileSize are read only up to that size.
AliasFile ReadAliasFile(const std::filesystem::path& path);
// The file's text as ReadAliasFile parses it (empty when missing or unreadable).
std::string ReadAliasText(const std::filesystem::path& path);
std::vector<Alias> LoadAliases(const std::filesystem::path& path);

// "<path> has lines that are not aliases (line 3: <reason>; line 7: ...)",
// a clause that ends an open error's sentence; empty when there are no
// problems.
std::string DescribeProblems(const std::filesystem::path& path, const std::vector<AliasProblem>& problems);

inline constexpr std::size_t kMaxAliasFileSize = 1 << 20;

}  // namespace vek::visa
