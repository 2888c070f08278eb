#pragma once
// Runs one message of the older command set (8T and 8TK models).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace vek::vekload::detail {

// What a handler of the older set gets. Readers throw InstrumentError with
// the older set's argument error.
struct LegacyCall {
  Instrument& inst;
  ChannelState& ch;
  std::vector<std::string> args;
  std::string reply;

  void ExpectArgs(std::size_t min, std::size_t max) const;
  double Real(std::size_t i) const;
  long long Int(std::size_t i, long long min, long long max) const;
  bool Bool(std::size_t i) const;
};

struct LegacyCommand {
  std::string header;  // upper case, "?" for queries, e.g. "ISET?"
  std::function<void(LegacyCall&)> handler;
};

const std::vector<LegacyCommand>& LegacyTable();

// Units are separated by ';'; a unit ending in "@@" applies to every
// channel. Replies of several queries are joined with ';'.
std::optional<std::string> ExecuteLegacy(Instrument& inst, std::string_view message);

}  // namespace vek::vekload::detail
