// vekload: runs a virtual load until SIGINT or SIGTERM.
// Prints one line per transport with its VISA resource name.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "models.h"
#include "number_text.h"
#include "vekload/virtual_load.h"

#ifndef VEK_SUITE_VERSION
// Fallback when the build defines no version; --version then prints "vekload (Vek suite) unknown".
#define VEK_SUITE_VERSION "unknown"
#endif

namespace {

using vek::vekload::LoadConfig;
using vek::vekload::SlotConfig;

// Upper limit for --boost. The help text below repeats it as a literal 16, so the two change
// together.
constexpr int kMaxBoost = 16;

// Ranges and defaults are written out by hand here; the parser does not read them, so a changed
// limit needs an edit in both places.
constexpr const char* kUsage =
    "usage: vekload [OPTION]...\n"
    "Runs a virtual load (an emulated instrument of the Vek family) until Ctrl-C,\n"
    "and prints the VISA resource name of each transport it serves.\n"
    "\n"
    "  --model M            6T, 6TA, 6TL, 6TK, VEK-Y, 8T or 8TK (default 6TA)\n"
    "  --number N           model number, 0 to 65535 (0: the model's usual one)\n"
    "  --firmware X.Y       firmware version, major.minor (default 1.09)\n"
    "  --serial S           serial number (default QV000001)\n"
    "  --maker M            maker in the identity (default QUELMOR)\n"
    "  --model-name NAME    model name in the identity instead of the derived one\n"
    "  --boost N            units working as one channel, 1 to 16\n"
    "  --slots S:U:R,...    VEK-Y frame: slot number, unit 60 or 110, role MAST or SLAV\n"
    "                       (default 1:60:MAST,2:60:SLAV,3:110:MAST)\n"
    "  --source-volts V     the device under test: open-circuit voltage\n"
    "  --source-ohms R      and internal resistance (at least 0)\n"
    "  --tcp PORT           serve on 127.0.0.1:PORT, 0 to 65535 (0: any free port)\n"
    "  --pty                serve on a pseudo-terminal (a serial line)\n"
    "  --verbose            show every message and reply on standard error\n"
    "  --help               show this help\n"
    "  --version            show the version\n";

// A mistake on the command line: one line naming the argument and what it may be.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Throws UsageError unless the text is a whole number within min and max. The what text names the
// value when an option holds several, as in: --slots "0": the slot number must be a whole number
// from 1 to 99.
int WholeNumber(std::string_view option, std::string_view text, int min, int max, std::string_view what = {}) {
  const auto v = vek::vekload::detail::ParseInt(text);
  // ParseInt tolerates a tiny distance from a whole number, so the value is compared with the
  // exact reading: "5.0" and "1e3" pass, "5.0000000001" does not.
  const bool whole = v && vek::vekload::detail::ParseReal(text) == static_cast<double>(*v);
  if (!whole || *v < min || *v > max) {
    throw UsageError(std::string(option) + " " + Quoted(text) + ": " +
                     (what.empty() ? std::string() : std::string(what) + " must be ") + "a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max));
  }
  // The cast loses nothing, since the value lies between two int limits.
  return static_cast<int>(*v);
}

// Only a lower limit is checked here; ParseReal has already refused infinities and NaN.
double Real(std::string_view option, std::string_view text, double min) {
  const auto v = vek::vekload::detail::ParseReal(text);
  if (!v || *v < min)
    throw UsageError(std::string(option) + " " + Quoted(text) + ": a number of at least " +
                     vek::vekload::detail::FormatShortest(min));
  return *v;
}

std::string Model(std::string_view text) {
  // The lookup ignores case, but the text is returned as typed, so "8tk" stays in lower case in
  // the configuration.
  if (!vek::vekload::detail::FindModel(text))
    throw UsageError("--model " + Quoted(text) + ": one of 6T, 6TA, 6TL, 6TK, VEK-Y, 8T, 8TK");
  return std::string(text);
}

// "1.09": digits, a point, digits.
std::string Firmware(std::string_view text) {
  // The split is at the first point, so "1.0.9" fails because its second part "0.9" still holds a
  // point. Each part needs one to six digits.
  const std::size_t dot = text.find('.');
  auto digits = [](std::string_view part) {
    if (part.empty() || part.size() > 6) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    return true;
  };
  if (dot == std::string_view::npos || !digits(text.substr(0, dot)) || !digits(text.substr(dot + 1)))
    throw UsageError("--firmware " + Quoted(text) + ": a version major.minor, e.g. 1.09");
  return std::string(text);
}

// "1:60:MAST,2:60:SLAV"
std::vector<SlotConfig> ParseSlots(std::string_view text) {
  std::vector<SlotConfig> slots;
  // Without this check an empty text would skip the loop and reach front() on an empty vector,
  // which is undefined.
  if (text.empty()) throw UsageError("--slots \"\": at least one SLOT:UNIT:ROLE, e.g. 1:60:MAST");
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t a = item.find(':');
    // With no first colon, b is npos as well, so the single test below catches one or both colons
    // missing.
    const std::size_t b = a == std::string_view::npos ? a : item.find(':', a + 1);
    if (b == std::string_view::npos)
      throw UsageError("--slots " + Quoted(item) + ": each slot is SLOT:UNIT:ROLE, e.g. 1:60:MAST");
    SlotConfig slot;
    slot.slot = WholeNumber("--slots", item.substr(0, a), 1, 99, "the slot number");
    const std::string_view unit = item.substr(a + 1, b - a - 1);
    // This accepts the full range; FrameUnitRatings then narrows it to the units in its table,
    // with a message that names them.
    slot.model_number = WholeNumber("--slots", unit, 0, 65535);
    if (!vek::vekload::detail::FrameUnitRatings(slot.model_number))
      throw UsageError("--slots " + Quoted(item) + ": the unit " + Quoted(unit) + " must be 60 or 110");
    // The role is all that follows the second colon, in any case but without trimming: "mast"
    // passes, "MAST:x" and "MAST " do not.
    slot.role = vek::vekload::detail::ToUpper(item.substr(b + 1));
    if (slot.role != "MAST" && slot.role != "SLAV")
      throw UsageError("--slots " + Quoted(item) + ": the role " + Quoted(item.substr(b + 1)) +
                       " must be MAST or SLAV");
    slots.push_back(slot);
    // The rest after the comma becomes the new text. A trailing comma leaves it empty, which ends
    // the loop just as a missing comma does.
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  if (slots.front().role != "MAST")
    throw UsageError("--slots: the first slot must be a MAST (a SLAV joins the MAST before it)");
  return slots;
}

// The library's own messages may start with the program's name already.
std::string WithoutPrefix(std::string text) {
  // main puts the same prefix before each message, so leaving it in would print the name twice. A
  // text shorter than the prefix compares unequal and passes unchanged.
  constexpr std::string_view kPrefix = "vekload: ";
  if (text.compare(0, kPrefix.size(), kPrefix) == 0) text.erase(0, kPrefix.size());
  return text;
}

// An empty tcp_port means no TCP, while 0 means any free port. ParseArguments returns options with
// at least one transport chosen.
struct Options {
  LoadConfig cfg;
  std::optional<int> tcp_port;
  bool pty = false;
  bool verbose = false;
};

// nullopt: --help or --version was answered.
std::optional<Options> ParseArguments(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option; call
    // it once per option. The value may itself look like an option: "--serial --pty" sets the
    // serial number to "--pty".
    const auto value = [&]() -> std::string_view {
      if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
      return argv[++i];
    };
    // Arguments are handled from left to right: a repeated option overwrites its earlier value,
    // and a mistake before --help is reported instead of the help.
    if (arg == "--model") o.cfg.model = Model(value());
    else if (arg == "--number") o.cfg.model_number = WholeNumber(arg, value(), 0, 65535);
    else if (arg == "--firmware") o.cfg.firmware = Firmware(value());
    else if (arg == "--serial") o.cfg.serial = value();
    else if (arg == "--maker") o.cfg.maker = value();
    else if (arg == "--model-name") o.cfg.model_name = value();
    else if (arg == "--boost") o.cfg.boost = WholeNumber(arg, value(), 1, kMaxBoost);
    else if (arg == "--slots") o.cfg.slots = ParseSlots(value());
    else if (arg == "--source-volts") o.cfg.source_voltage = Real(arg, value(), -1e9);
    else if (arg == "--source-ohms") o.cfg.source_resistance = Real(arg, value(), 0);
    else if (arg == "--tcp") o.tcp_port = WholeNumber(arg, value(), 0, 65535);
    else if (arg == "--pty") o.pty = true;
    else if (arg == "--verbose") o.verbose = true;
    else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return std::nullopt;
    } else if (arg == "--version") {
      std::printf("vekload (Vek suite) %s\n", VEK_SUITE_VERSION);
      return std::nullopt;
    } else {
      throw UsageError("unknown option " + Quoted(arg));
    }
  }
  // TCP on a free port is the default only when no transport was named; --pty alone leaves TCP
  // off.
  if (!o.tcp_port && !o.pty) o.tcp_port = 0;
  return o;
}

int Serve(const Options& o) {
  // Threads started below inherit the blocked signals; main waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // sigwait needs the signals blocked: otherwise their default action would end the process before
  // Stop runs. One that arrives during start-up stays pending and is picked up by sigwait later.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vek::vekload::VirtualLoad load(o.cfg);
  if (o.verbose) {
    // Installed before any transport starts, so it is in place when the first client can connect.
    // The reply is printed without an added line end.
    load.SetMonitor([](const std::string& in, const std::string& out) {
      std::fprintf(stderr, "<< %s\n", in.c_str());
      if (!out.empty()) std::fprintf(stderr, ">> %s", out.c_str());
    });
  }
  if (o.tcp_port) {
    // Caught here rather than in main because the message needs the port and a hint for a port in
    // use. Other failures reach main, which returns the same status 1.
    try {
      load.StartTcp(static_cast<uint16_t>(*o.tcp_port));
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "vekload: cannot serve on TCP port %d of 127.0.0.1: %s%s\n", *o.tcp_port,
                   e.code().message().c_str(),
                   e.code() == std::errc::address_in_use ? " (choose another with --tcp, or --tcp 0 for any)" : "");
      return 1;
    }
    // Asked for after the start, since with port 0 the real port is not known earlier.
    std::printf("%s\n", load.TcpResource().c_str());
  }
  if (o.pty) {
    load.StartPty();
    std::printf("%s\n", load.PtyResource().c_str());
  }
  // Output to a pipe or file is buffered, and main now blocks; without the flush, a script waiting
  // for the resource names would see nothing until exit.
  std::fflush(stdout);

  int received = 0;
  sigwait(&signals, &received);
  load.Stop();
  return 0;
}

}  // namespace

// Exit status is 2 for a command-line mistake, 1 for a failure while starting or serving, and 0
// after a signal, --help or --version.
int main(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "vekload: %s\nTry 'vekload --help' for more information.\n", e.what());
    return 2;
  }
  if (!options) return 0;
  try {
    return Serve(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vekload: %s\n", WithoutPrefix(e.what()).c_str());
    return 1;
  }
}
