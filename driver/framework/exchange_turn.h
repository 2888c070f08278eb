#pragma once
// The turn of one resource's exchanges, taken by every driver instance on it
// in this process or another: a command with its status poll, a query with
// its reply run under one turn, so no other program's exchange comes between
// them. The instrument has one error queue, and on a serial or GPIB line one
// output, for all of them.
//
// The turn is a word in a shared section named after the resource. Taking a
// free one is one atomic instruction, no system call, so a program alone on
// the resource pays nothing to speak of; a waiter sleeps on the word. It is
// the session's, not a thread's: a client's own query may keep it from its
// write to the read of its reply, whichever thread reads. A waiter takes it
// over from a holder that died, and from one that kept it between calls
// longer than it said.
#include <sys/types.h>

#include <cstdint>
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
  // Gives the turn back (nothing when it was taken over meanwhile).
  void Give();
  // The holder keeps the turn beyond its call, at most `timeoutMs` more:
  // after that a waiter may take it over.
  void Keep(LONG timeoutMs);
  // The holder's next call goes on with a kept turn: false when a waiter
  // took it over meanwhile (it must then be taken anew).
  bool Resume();

  bool HasSection() const { return m_turn != nullptr; }

  struct Section;

 private:
  bool TryTake(std::uint32_t seen, std::uint32_t state);
  // From a holder that died, or kept it longer than it said.
  bool TakeOver(std::uint32_t seen);

  std::unique_ptr<vek::sys::SharedSection> m_section;
  Section* m_turn = nullptr;
  pid_t m_pid = 0;
  // The word this holder left in the section when it took the turn.
  std::uint32_t m_ticket = 0;
};
