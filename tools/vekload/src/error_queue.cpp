/*
 * Keeps instrument errors in arrival order and pairs each code with a text. Push without a text
 * looks one up through StandardText, and Pop hands back the oldest entry. One table can serve both
 * command sets because one uses negative codes and the other positive ones.
 */
#include "error_queue.h"

#include <array>
#include <string_view>

namespace vek::vekload::detail {
namespace {

struct ErrorText {
  int code;
  std::string_view text;
};

constexpr std::array<ErrorText, 19> kTexts{{
    {-100, "Command error"},
    {-102, "Syntax error"},
    {-104, "Data type error"},
    {-108, "Parameter not allowed"},
    {-109, "Missing parameter"},
    {-113, "Undefined header"},
    {-114, "Header suffix out of range"},
    {-221, "Settings conflict"},
    {-222, "Data out of range"},
    {-223, "Too much data"},
    {-224, "Illegal parameter value"},
    {-225, "Out of memory"},
    {-350, "Queue overflow"},
    {1, "Syntax Error"},
    {2, "Argument Err"},
    {14, "Memory Full"},
    {21, "SW State"},
    {22, "SEQ State"},
    {28, "Invalidity"},
}};

}  // namespace

std::string ErrorQueue::StandardText(int code) {
  for (const auto& entry : kTexts)
    if (entry.code == code) return std::string(entry.text);
  return "Error";
}

void ErrorQueue::Push(int code) { Push(code, StandardText(code)); }

void ErrorQueue::Push(int code, std::string text) {
  if (entries_.size() >= kCapacity) {
    // With 32 entries queued, a 33rd push overwrites the 32nd with -350; entries 1 to 31 stay, and
    // further pushes only rewrite that last one.
    entries_.back() = {kQueueOverflow, StandardText(kQueueOverflow)};
    return;
  }
  entries_.emplace_back(code, std::move(text));
}

std::pair<int, std::string> ErrorQueue::Pop() {
  if (entries_.empty()) return {0, "No error"};
  auto front = std::move(entries_.front());
  entries_.pop_front();
  return front;
}

}  // namespace vek::vekload::detail
