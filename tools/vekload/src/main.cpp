// vekload: runs a virtual load until SIGINT or SIGTERM.
//   vekload [--model 6TA] [--number 506] [--firmware 1.09] [--serial S]
//           [--maker M] [--boost N] [--slots 1:60:MAST,2:60:SLAV,...]
//           [--source-volts V] [--source-ohms R] [--tcp PORT] [--pty] [--verbose]
// Prints one line per transport with its VISA resource name.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "number_text.h"
#include "vekload/virtual_load.h"

namespace {

using vek::vekload::LoadConfig;
using vek::vekload::SlotConfig;

void Usage() {
  std::fputs(
      "usage: vekload [--model 6T|6TA|6TL|6TK|VEK-Y|8T|8TK] [--number N] [--firmware X.YY]\n"
      "               [--serial S] [--maker M] [--boost N] [--slots SLOT:MODEL:ROLE,...]\n"
      "               [--source-volts V] [--source-ohms R] [--tcp PORT] [--pty] [--verbose]\n",
      stderr);
}

int ToInt(std::string_view text) {
  const auto v = vek::vekload::detail::ParseInt(text);
  if (!v || *v < 0 || *v > 65535) throw std::invalid_argument("not a number: " + std::string(text));
  return static_cast<int>(*v);
}

double ToReal(std::string_view text) {
  const auto v = vek::vekload::detail::ParseReal(text);
  if (!v) throw std::invalid_argument("not a number: " + std::string(text));
  return *v;
}

// "1:60:MAST,2:60:SLAV"
std::vector<SlotConfig> ParseSlots(std::string_view text) {
  std::vector<SlotConfig> slots;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t a = item.find(':');
    const std::size_t b = a == std::string_view::npos ? a : item.find(':', a + 1);
    if (b == std::string_view::npos) throw std::invalid_argument("bad slot: " + std::string(item));
    slots.push_back({ToInt(item.substr(0, a)), ToInt(item.substr(a + 1, b - a - 1)),
                     vek::vekload::detail::ToUpper(item.substr(b + 1))});
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return slots;
}

}  // namespace

int main(int argc, char** argv) {
  LoadConfig cfg;
  std::optional<int> tcp_port;
  bool pty = false;
  bool verbose = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      const auto value = [&]() -> std::string_view {
        if (i + 1 >= argc) throw std::invalid_argument("missing value for " + std::string(arg));
        return argv[++i];
      };
      if (arg == "--model") cfg.model = value();
      else if (arg == "--number") cfg.model_number = ToInt(value());
      else if (arg == "--firmware") cfg.firmware = value();
      else if (arg == "--serial") cfg.serial = value();
      else if (arg == "--maker") cfg.maker = value();
      else if (arg == "--boost") cfg.boost = ToInt(value());
      else if (arg == "--slots") cfg.slots = ParseSlots(value());
      else if (arg == "--source-volts") cfg.source_voltage = ToReal(value());
      else if (arg == "--source-ohms") cfg.source_resistance = ToReal(value());
      else if (arg == "--tcp") tcp_port = ToInt(value());
      else if (arg == "--pty") pty = true;
      else if (arg == "--verbose") verbose = true;
      else if (arg == "--help" || arg == "-h") {
        Usage();
        return 0;
      } else {
        throw std::invalid_argument("unknown option " + std::string(arg));
      }
    }
    if (!tcp_port && !pty) tcp_port = 0;

    // Threads started below inherit the blocked signals; main waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    vek::vekload::VirtualLoad load(cfg);
    if (verbose) {
      load.SetMonitor([](const std::string& in, const std::string& out) {
        std::fprintf(stderr, "<< %s\n", in.c_str());
        if (!out.empty()) std::fprintf(stderr, ">> %s", out.c_str());
      });
    }
    if (tcp_port) {
      load.StartTcp(static_cast<uint16_t>(*tcp_port));
      std::printf("%s\n", load.TcpResource().c_str());
    }
    if (pty) {
      load.StartPty();
      std::printf("%s\n", load.PtyResource().c_str());
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    load.Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vekload: %s\n", e.what());
    Usage();
    return 2;
  }
  return 0;
}
