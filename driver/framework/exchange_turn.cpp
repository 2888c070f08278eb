#include "framework/exchange_turn.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "com/bstr.h"
#include "sys/shared_memory.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

struct CExchangeTurn::Section {
  pthread_mutex_t turn;
};

namespace {

void InitializeSection(void* data) {
  auto* section = static_cast<pthread_mutex_t*>(data);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(section, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

timespec DeadlineAfter(LONG ms) {
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  const long long total = static_cast<long long>(at.tv_nsec) + static_cast<long long>(ms) * 1000000LL;
  at.tv_sec += static_cast<time_t>(total / 1000000000LL);
  at.tv_nsec = static_cast<long>(total % 1000000000LL);
  return at;
}

}  // namespace

CExchangeTurn::CExchangeTurn(std::u16string_view resource) {
  // Beside the cache's "<resource>::<channel>::<attribute>" sections, never
  // one of them.
  const std::string name = vek::com::Utf16ToUtf8(resource) + "::exchange turn";
  try {
    m_section = vek::sys::SharedSection::CreateOrOpen(name, sizeof(Section), InitializeSection);
  } catch (const std::exception&) {
    m_section.reset();
  }
  if (m_section) m_turn = static_cast<Section*>(m_section->data());
}

CExchangeTurn::~CExchangeTurn() = default;

bool CExchangeTurn::Take(LONG timeoutMs) {
  if (!m_turn) return true;
  pthread_mutex_t* turn = &m_turn->turn;
  int rc = pthread_mutex_trylock(turn);
  if (rc == EBUSY && timeoutMs != 0) {
    if (timeoutMs < 0) {
      rc = pthread_mutex_lock(turn);
    } else {
      const timespec deadline = DeadlineAfter(timeoutMs);
      do {
        rc = pthread_mutex_timedlock(turn, &deadline);
      } while (rc == EINTR);
    }
  }
  if (rc == EOWNERDEAD) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer counts only a plain success as taken.
    __tsan_mutex_pre_lock(turn, __tsan_mutex_try_lock);
    __tsan_mutex_post_lock(turn, __tsan_mutex_try_lock, 0);
#endif
    // Its holder died inside an exchange: the line may be out of step, which
    // the next exchange's step keeping finds.
    pthread_mutex_consistent(turn);
    return true;
  }
  return rc == 0;
}

void CExchangeTurn::Give() {
  if (m_turn) pthread_mutex_unlock(&m_turn->turn);
}
