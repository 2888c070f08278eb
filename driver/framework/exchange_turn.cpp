#include "framework/exchange_turn.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "com/bstr.h"
#include "sys/shared_memory.h"

// Every process maps this layout.
struct CExchangeTurn::Section {
  // (ticket << 2) | state. State 0: free; 1: held; 2: held and waited for.
  // The ticket changes with every hand-over, so a holder can tell that the
  // turn was taken over.
  std::uint32_t word;
  // The process that holds it; 0 while it changes hands.
  std::uint32_t holder;
  // The holder of this ticket keeps it between calls until keptUntil
  // (CLOCK_MONOTONIC nanoseconds). Another ticket: not kept.
  std::uint32_t keptTicket;
  std::uint32_t reserved;
  std::uint64_t keptUntil;
};

namespace {

constexpr std::uint32_t kStateMask = 3;
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kHeld = 1;
constexpr std::uint32_t kWaitedFor = 2;
// A waiter looks at the holder this often: it may have died.
constexpr long long kLookNs = 50'000'000;

std::uint32_t StateOf(std::uint32_t word) { return word & kStateMask; }
std::uint32_t Next(std::uint32_t word, std::uint32_t state) { return ((word & ~kStateMask) + 4) | state; }

template <class T>
std::atomic_ref<T> At(T& value) {
  return std::atomic_ref<T>(value);
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void Sleep(std::uint32_t* word, std::uint32_t seen, long long ns) {
  timespec wait{static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
  // Shared between processes: no private futex.
  syscall(SYS_futex, word, FUTEX_WAIT, seen, &wait, nullptr, 0);
}

void WakeOne(std::uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

}  // namespace

CExchangeTurn::CExchangeTurn(std::u16string_view resource) : m_pid(getpid()) {
  // Beside the cache's "<resource>::<channel>::<attribute>" sections, never
  // one of them.
  const std::string name = vek::com::Utf16ToUtf8(resource) + "::exchange turn";
  try {
    m_section = vek::sys::SharedSection::CreateOrOpen(name, sizeof(Section));
  } catch (const std::exception&) {
    m_section.reset();
  }
  if (m_section) m_turn = static_cast<Section*>(m_section->data());
}

CExchangeTurn::~CExchangeTurn() = default;

bool CExchangeTurn::TryTake(std::uint32_t seen, std::uint32_t state) {
  const std::uint32_t mine = Next(seen, state);
  if (!At(m_turn->word).compare_exchange_strong(seen, mine, std::memory_order_acq_rel, std::memory_order_relaxed))
    return false;
  At(m_turn->holder).store(static_cast<std::uint32_t>(m_pid), std::memory_order_release);
  m_ticket = mine & ~kStateMask;
  return true;
}

bool CExchangeTurn::TakeOver(std::uint32_t seen) {
  std::uint32_t holder = At(m_turn->holder).load();
  const std::uint32_t keptTicket = At(m_turn->keptTicket).load();
  const std::uint64_t keptUntil = At(m_turn->keptUntil).load();
  // All of it must belong to the holder of the word seen.
  if (At(m_turn->word).load() != seen) return false;
  if (keptTicket == (seen & ~kStateMask) && MonotonicNs() > static_cast<long long>(keptUntil))
    return TryTake(seen, kWaitedFor);
  if (holder == 0 || kill(static_cast<pid_t>(holder), 0) == 0 || errno != ESRCH) return false;
  // The dead holder's name is claimed first, so no other waiter takes the
  // name for the one who takes the turn next.
  const std::uint32_t dead = holder;
  if (!At(m_turn->holder).compare_exchange_strong(holder, 0)) return false;
  if (TryTake(seen, kWaitedFor)) return true;
  holder = 0;
  At(m_turn->holder).compare_exchange_strong(holder, dead);
  return false;
}

bool CExchangeTurn::Take(LONG timeoutMs) {
  if (!m_turn) return true;
  std::uint32_t seen = At(m_turn->word).load(std::memory_order_relaxed);
  if (StateOf(seen) == kFree && TryTake(seen, kHeld)) return true;
  if (timeoutMs == 0) return false;
  const long long end = timeoutMs < 0 ? -1 : MonotonicNs() + static_cast<long long>(timeoutMs) * 1'000'000LL;
  for (;;) {
    seen = At(m_turn->word).load();
    // Having waited, this holder cannot tell whether others still wait.
    if (StateOf(seen) == kFree) {
      if (TryTake(seen, kWaitedFor)) return true;
      continue;
    }
    if (TakeOver(seen)) return true;
    if (StateOf(seen) == kHeld) {
      const std::uint32_t marked = (seen & ~kStateMask) | kWaitedFor;
      if (!At(m_turn->word).compare_exchange_strong(seen, marked)) continue;
      seen = marked;
    }
    long long slice = kLookNs;
    if (end >= 0) {
      const long long left = end - MonotonicNs();
      if (left <= 0) return false;
      if (left < slice) slice = left;
    }
    Sleep(&m_turn->word, seen, slice);
  }
}

void CExchangeTurn::Give() {
  if (!m_turn) return;
  std::uint32_t seen = At(m_turn->word).load(std::memory_order_relaxed);
  if ((seen & ~kStateMask) != m_ticket || StateOf(seen) == kFree) return;  // taken over
  At(m_turn->holder).store(0, std::memory_order_relaxed);
  while (!At(m_turn->word).compare_exchange_weak(seen, (seen & ~kStateMask) | kFree, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed)) {
    if ((seen & ~kStateMask) != m_ticket || StateOf(seen) == kFree) return;
  }
  if (StateOf(seen) == kWaitedFor) WakeOne(&m_turn->word);
}

void CExchangeTurn::Keep(LONG timeoutMs) {
  if (!m_turn) return;
  // Without end (a negative time-out): kept until the next call.
  if (timeoutMs < 0) return;
  At(m_turn->keptUntil).store(static_cast<std::uint64_t>(MonotonicNs() + static_cast<long long>(timeoutMs) * 1'000'000LL));
  At(m_turn->keptTicket).store(m_ticket);
}

bool CExchangeTurn::Resume() {
  if (!m_turn) return true;
  // A new ticket ends the keep: a waiter that judged it run out before now
  // fails to take the turn over.
  std::uint32_t seen = At(m_turn->word).load();
  for (;;) {
    if ((seen & ~kStateMask) != m_ticket || StateOf(seen) == kFree) return false;
    const std::uint32_t renewed = Next(seen, StateOf(seen));
    if (At(m_turn->word).compare_exchange_weak(seen, renewed)) {
      m_ticket = renewed & ~kStateMask;
      return true;
    }
  }
}
