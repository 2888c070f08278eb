#pragma once
// The instrument's error queue, shared by both command sets.
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace vek::vekload::detail {

// Thrown by a command handler; the dispatcher queues the code.
struct InstrumentError {
  int code;
};

// SCPI error numbers the load raises.
enum ScpiError : int {
  kSyntaxError = -102,
  kDataTypeError = -104,
  kParameterNotAllowed = -108,
  kMissingParameter = -109,
  kUndefinedHeader = -113,
  kHeaderSuffixOutOfRange = -114,
  kSettingsConflict = -221,
  kDataOutOfRange = -222,
  kTooMuchData = -223,
  kIllegalParameterValue = -224,
  kOutOfMemory = -225,
  kQueueOverflow = -350,
};

// Error numbers of the older command set.
enum LegacyError : int {
  kLegacySyntax = 1,
  kLegacyArgument = 2,
  kLegacyMemoryFull = 14,
};

class ErrorQueue {
 public:
  static constexpr std::size_t kCapacity = 32;

  // Queues a code with its standard text; a full queue keeps its oldest
  // entries and turns the last one into a queue overflow.
  void Push(int code);
  void Push(int code, std::string text);
  // Oldest entry, or {0, "No error"} when empty.
  std::pair<int, std::string> Pop();
  void Clear() { entries_.clear(); }
  std::vector<std::pair<int, std::string>> Entries() const { return {entries_.begin(), entries_.end()}; }

  static std::string StandardText(int code);

 private:
  std::deque<std::pair<int, std::string>> entries_;
};

}  // namespace vek::vekload::detail
