#pragma once
// What a SCPI command handler gets, and the parameter readers it uses. A
// reader throws InstrumentError with the SCPI code of a bad parameter.
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error_queue.h"
#include "instrument.h"
#include "scpi_syntax.h"

namespace vek::vekload::detail {

struct ScpiCall {
  Instrument& inst;
  ChannelState& ch;                  // the selected channel
  const std::vector<int>& suffixes;  // numeric header suffixes
  std::vector<std::string> args;
  std::string reply;                 // set by queries

  void ExpectArgs(std::size_t min, std::size_t max) const;
  double Real(std::size_t i) const;
  long long Int(std::size_t i, long long min, long long max) const;
  bool Bool(std::size_t i) const;
  std::string String(std::size_t i) const;  // quoted string
  // The argument as one of the words (reply form first, then other accepted
  // spellings, '|'-separated: "MED|MEDIUM"); returns the reply form.
  // Empty entries are skipped, so tables can use fixed-size arrays.
  std::string Word(std::size_t i, std::span<const std::string_view> words) const;
  std::string Word(std::size_t i, std::initializer_list<std::string_view> words) const {
    return Word(i, std::span<const std::string_view>(words.begin(), words.size()));
  }
  bool IsWord(std::size_t i, std::string_view word) const;
};

using ScpiHandler = std::function<void(ScpiCall&)>;

struct ScpiCommand {
  HeaderPattern pattern;
  unsigned models;  // ModelBit set
  ScpiHandler handler;
};

// Adds one command to a table.
void Add(std::vector<ScpiCommand>& table, std::string_view pattern, unsigned models, ScpiHandler handler);

// Reply texts.
std::string Num(double value);    // settings and measurements: 5 decimals
std::string Num4(double value);   // memory contents: 4 decimals
std::string Flag(bool value);     // "1" / "0"

// Table parts, each filling its own area of the command set.
void AddSystemCommands(std::vector<ScpiCommand>& table);
void AddChannelCommands(std::vector<ScpiCommand>& table);
void AddProgramCommands(std::vector<ScpiCommand>& table);
void AddMemoryCommands(std::vector<ScpiCommand>& table);

}  // namespace vek::vekload::detail
