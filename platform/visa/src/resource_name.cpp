/*
 * Turns the text of a resource name into a ResourceAddress with one canonical spelling, or into a
 * status and a sentence naming the part at fault. ParseResourceName checks the length,
 * ParseWithinLimit splits the text at "::" and reads the keyword and board number, and a parser
 * per interface checks the remaining fields. Those parsers build the canonical form beside the
 * address, so names that differ only in keyword case, a left-out board number or a left-out INSTR
 * come out alike. Nothing is opened or looked up, and no state is kept.
 */
#include "resource_name.h"

#include <charconv>
#include <vector>

#include "visa/visacom.h"

namespace vek::visa {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsDigit(c) || IsAlpha(c); }

// Returns at least one field, even for empty text, so f[0] can be read unchecked. The fields are
// views into the name and last only as long as it does. Empty fields are kept: "GPIB0::::1" gives
// "GPIB0", "" and "1".
std::vector<std::string_view> SplitFields(std::string_view name) {
  std::vector<std::string_view> fields;
  fields.reserve(6);  // the longest name form has six fields: one allocation
  for (;;) {
    std::size_t at = name.find("::");
    if (at == std::string_view::npos) {
      fields.push_back(name);
      return fields;
    }
    fields.push_back(name.substr(0, at));
    name.remove_prefix(at + 2);
  }
}

// Plain decimal digits only, within [0, max].
std::optional<int> Decimal(std::string_view text, int max) {
  // Nine digits are at most 999999999, which fits an int, so from_chars cannot overflow and its
  // result needs no check. Leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (!IsDigit(c)) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > max) return std::nullopt;
  return value;
}

// "0x1234" (hex) or decimal, within 16 bits.
std::optional<std::uint16_t> UsbId(std::string_view text) {
  unsigned value = 0;
  // A bare "0x" is too short for this branch and falls to Decimal, which refuses the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is not a hex digit, so "0x12G4" would pass as
    // 0x12 without the test of end.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  } else {
    auto v = Decimal(text, 0xFFFF);
    if (!v) return std::nullopt;
    value = static_cast<unsigned>(*v);
  }
  return static_cast<std::uint16_t>(value);
}

std::string Hex4(std::uint16_t v) {
  char buf[8];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(v), 16);
  std::string digits(buf, end);
  for (char& c : digits)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // A 16-bit value has one to four hex digits, so the subtraction cannot go below zero: 0x1A gives
  // "1A", padded to "0x001A".
  return "0x" + std::string(4 - digits.size(), '0') + digits;
}

// A device node under /dev with no "." or ".." components, so a resource
// name can never reach an ordinary file.
bool IsSafeDevicePath(std::string_view path) {
  if (path.substr(0, 5) != "/dev/" || path.size() == 5) return false;
  for (char c : path)
    if (!(IsAlnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == '@'))
      return false;
  // Without the leading slash the first component is "dev". An empty component, as in "/dev//x",
  // is refused together with "." and "..".
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host)
    if (!(IsAlnum(c) || c == '.' || c == '-' || c == '_')) return false;
  return true;
}

// A trailing ':' would run into the "::" after it, and the name written back
// would split differently; such a serial number cannot be carried.
bool IsSerialNumberText(std::string_view text) {
  if (text.empty() || text.size() > 255 || text.back() == ':') return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

bool IsInstr(std::string_view field) { return EqualsIgnoringCase(field, "INSTR"); }

ParsedName Ok(ResourceAddress a) { return {ParseStatus::kOk, std::move(a), {}}; }
ParsedName Unsupported(std::string problem) { return {ParseStatus::kUnsupported, {}, std::move(problem)}; }
ParsedName Invalid(std::string problem) { return {ParseStatus::kInvalid, {}, std::move(problem)}; }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

ParsedName ParseGpib(int board, const std::vector<std::string_view>& f) {
  // GPIB<b>::<primary>[::<secondary>][::INSTR]
  std::size_t n = f.size();
  // From here n counts the fields without the class: "GPIB0::5::INSTR" leaves 2 and
  // "GPIB0::5::2::INSTR" leaves 3, which means a secondary address is present. A last field
  // starting with a letter is taken for another class, not for a bad address.
  if (n >= 2 && IsInstr(f[n - 1]))
    --n;
  else if (n >= 2 && !f[n - 1].empty() && IsAlpha(f[n - 1][0]))
    return Unsupported("the GPIB resource class " + Quoted(f[n - 1]) + " is not supported");  // INTFC, SERVANT
  if (n < 2 || n > 3) return Invalid("a GPIB name is GPIB<b>::<primary>[::<secondary>]::INSTR");
  auto primary = Decimal(f[1], 30);
  if (!primary) return Invalid("primary address " + Quoted(f[1]) + " is not a number from 0 to 30");
  ResourceAddress a;
  a.kind = ResourceKind::kGpib;
  a.board = board;
  a.primary = *primary;
  a.canonical = "GPIB" + std::to_string(board) + "::" + std::to_string(*primary);
  if (n == 3) {
    auto secondary = Decimal(f[2], 30);
    if (!secondary) return Invalid("secondary address " + Quoted(f[2]) + " is not a number from 0 to 30");
    a.secondary = *secondary;
    a.canonical += "::" + std::to_string(*secondary);
  }
  a.canonical += "::INSTR";
  return Ok(std::move(a));
}

ParsedName ParseSerial(std::string_view rest, const std::vector<std::string_view>& f) {
  // ASRL<n>[::INSTR] or ASRL/dev/<node>[::INSTR]
  if (f.size() > 2 || (f.size() == 2 && !IsInstr(f[1])))
    return Invalid("a serial name is ASRL<n>::INSTR or ASRL/dev/<tty>::INSTR");
  ResourceAddress a;
  a.kind = ResourceKind::kSerial;
  if (!rest.empty() && rest[0] == '/') {
    // The path keeps its case, here and in the canonical form, because file names under /dev are
    // case-sensitive.
    if (!IsSafeDevicePath(rest)) return Invalid("device path " + Quoted(rest) + " is not a plain path under /dev/");
    a.device = std::string(rest);
    a.canonical = "ASRL" + a.device + "::INSTR";
    return Ok(std::move(a));
  }
  auto board = rest.empty() ? std::optional<int>(0) : Decimal(rest, 9999);
  if (!board) return Invalid("serial port number " + Quoted(rest) + " is not a number from 0 to 9999");
  a.board = *board;
  // ASRL3 becomes /dev/ttyS2. Board 0, which "ASRL::INSTR" also gives, still parses but leaves
  // device empty, and OpenSerialBackend refuses that.
  if (*board >= 1) a.device = "/dev/ttyS" + std::to_string(*board - 1);
  a.canonical = "ASRL" + std::to_string(*board) + "::INSTR";
  return Ok(std::move(a));
}

ParsedName ParseTcpip(int board, const std::vector<std::string_view>& f) {
  // TCPIP<b>::<host>::<port>::SOCKET; the other TCPIP forms have no backend.
  if (f.size() < 2) return Invalid("a TCPIP name needs a host: TCPIP<b>::<host>::<port>::SOCKET");
  if (!IsHostName(f[1])) return Invalid("host " + Quoted(f[1]) + " is not a host name or address");
  if (f.size() == 4 && EqualsIgnoringCase(f[3], "SOCKET")) {
    auto port = Decimal(f[2], 65535);
    // Decimal accepts 0, so port 0 needs its own test.
    if (!port || *port == 0) return Invalid("port " + Quoted(f[2]) + " is out of range (1 to 65535)");
    ResourceAddress a;
    a.kind = ResourceKind::kTcpSocket;
    a.board = board;
    a.host = std::string(f[1]);
    a.port = static_cast<std::uint16_t>(*port);
    a.canonical = "TCPIP" + std::to_string(board) + "::" + a.host + "::" + std::to_string(*port) + "::SOCKET";
    return Ok(std::move(a));
  }
  if (f.size() <= 4)
    return Unsupported("the TCPIP " + std::string(f.back()) + " form (a LAN instrument protocol) is not supported");
  return Invalid("a TCPIP name is TCPIP<b>::<host>::<port>::SOCKET");
}

ParsedName ParseUsb(int board, const std::vector<std::string_view>& f) {
  // USB<b>::<vid>::<pid>::<serial>[::<interface>][::INSTR]
  std::size_t n = f.size();
  // The class is looked for only from five fields on, so in "USB0::1::2::INSTR" the last field is
  // the serial number, which is required.
  if (n >= 5 && IsInstr(f[n - 1]))
    --n;
  else if (n >= 5 && EqualsIgnoringCase(f[n - 1], "RAW"))
    return Unsupported("the USB RAW class is not supported");
  if (n < 4 || n > 5) return Invalid("a USB name is USB<b>::<vid>::<pid>::<serial>[::<interface>]::INSTR");
  auto vid = UsbId(f[1]);
  auto pid = UsbId(f[2]);
  if (!vid) return Invalid("vendor id " + Quoted(f[1]) + " is not a 16-bit number (0x0000 to 0xFFFF)");
  if (!pid) return Invalid("product id " + Quoted(f[2]) + " is not a 16-bit number (0x0000 to 0xFFFF)");
  if (!IsSerialNumberText(f[3])) return Invalid("serial number " + Quoted(f[3]) + " is empty or has blanks");
  ResourceAddress a;
  a.kind = ResourceKind::kUsb;
  a.board = board;
  a.vendor = *vid;
  a.product = *pid;
  a.serial_number = std::string(f[3]);
  // Ids are written back in hex however they were given: 4660 and 0x1234 both become "0x1234".
  a.canonical = "USB" + std::to_string(board) + "::" + Hex4(*vid) + "::" + Hex4(*pid) + "::" + a.serial_number;
  if (n == 5) {
    auto intf = Decimal(f[4], 255);
    if (!intf) return Invalid("USB interface " + Quoted(f[4]) + " is not a number from 0 to 255");
    // When no interface is given the field stays -1 and the canonical form omits it, so an
    // explicit 0 remains distinct from none.
    a.usb_interface = *intf;
    a.canonical += "::" + std::to_string(*intf);
  }
  a.canonical += "::INSTR";
  return Ok(std::move(a));
}

}  // namespace

// Changes only A to Z, whatever the locale; other bytes pass through unchanged.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

SHORT InterfaceTypeOf(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kGpib: return INTF_GPIB;
    case ResourceKind::kSerial: return INTF_ASRL;
    case ResourceKind::kTcpSocket: return INTF_TCPIP;
    case ResourceKind::kUsb: return INTF_USB;
  }
  // Reached only by a value that is none of the enumerators.
  return 0;
}

namespace {

constexpr std::size_t kMaxNameLength = 1024;

ParsedName ParseWithinLimit(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return Invalid("the name has characters other than printable ASCII");
  std::vector<std::string_view> f = SplitFields(name);
  std::string_view first = f[0];
  std::size_t letters = 0;
  while (letters < first.size() && (IsAlpha(first[letters]) || first[letters] == '-')) ++letters;
  // The hyphen counts as a keyword character, so "GPIB-VXI0" gives "gpib-vxi" with "0" as the
  // rest, not "gpib" with a bad board number.
  std::string keyword = LowerAscii(first.substr(0, letters));
  std::string_view rest = first.substr(letters);

  // Serial names leave before the board number is read, since their rest may be a device path.
  if (keyword == "asrl") return ParseSerial(rest, f);
  // The VXI and PXI keywords pass this test so that they end as unsupported rather than invalid,
  // though a bad board number still makes them invalid.
  if (keyword != "gpib" && keyword != "tcpip" && keyword != "usb" && keyword != "vxi" && keyword != "gpib-vxi" &&
      keyword != "pxi")
    return Invalid("interface " + Quoted(first.substr(0, letters)) + " is not one of ASRL, GPIB, TCPIP, USB");
  // A left-out board number means 0: "GPIB::1" becomes "GPIB0::1::INSTR".
  auto board = rest.empty() ? std::optional<int>(0) : Decimal(rest, 9999);
  if (!board) return Invalid("board number " + Quoted(rest) + " after " + Quoted(first.substr(0, letters)) +
                             " is not a number from 0 to 9999");
  if (keyword == "gpib") return ParseGpib(*board, f);
  if (keyword == "tcpip") return ParseTcpip(*board, f);
  if (keyword == "usb") return ParseUsb(*board, f);
  return Unsupported("the " + std::string(first.substr(0, letters)) + " interface is not supported");  // VXI, PXI
}

}  // namespace

ParsedName ParseResourceName(std::string_view name) {
  if (name.empty()) return Invalid("the name is empty");
  // Checked before parsing, so the splitting and the quoted parts in messages stay bounded.
  if (name.size() > kMaxNameLength) return Invalid("the name is longer than 1024 characters");
  ParsedName parsed = ParseWithinLimit(name);
  // The canonical form can be longer than the name given ("::INSTR", hex
  // ids); one over the limit would not open again.
  if (parsed.status == ParseStatus::kOk && parsed.address.canonical.size() > kMaxNameLength)
    return Invalid("the full form of the name is longer than 1024 characters");
  return parsed;
}

}  // namespace vek::visa
