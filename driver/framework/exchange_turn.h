#pragma once
// The turn of one resource's exchanges, taken by every driver instance on it
// in this process or another: a command with its status poll, a query with
// its reply run under one turn, so no other program's exchange comes between
// them. The instrument has one error queue, and on a serial or GPIB line one
// output, for all of them.
//
// The turn is a robust mutex in a shared section named after the resource:
// taking a free one is an atomic instruction, no system call, so a program
// alone on the resource pays nothing to speak of; a holder that dies hands
// it on.
#include <memory>
#include <string_view>

#include "sys/wintypes.h"

namespace vek::sys {
class SharedSection;
}

class CExchangeTurn {
 public:
  // Without a section (it could not be made) the turn is always free.
  explicit CExchangeTurn(std::u16string_view resource);
  ~CExchangeTurn();
  CExchangeTurn(const CExchangeTurn&) = delete;
  CExchangeTurn& operator=(const CExchangeTurn&) = delete;

  // Waits for the turn at most `timeoutMs` (0: not at all; negative: without
  // end); false when another holder kept it that long.
  bool Take(LONG timeoutMs);
  // Only from the thread that took it.
  void Give();

  bool HasSection() const { return m_turn != nullptr; }

 private:
  std::unique_ptr<vek::sys::SharedSection> m_section;
  struct Section;
  Section* m_turn = nullptr;
};
