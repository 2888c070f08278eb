#include "framework/state_cache.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>
#include <type_traits>

#include "com/bstr.h"
#include "sys/shared_memory.h"

// The section: the record, then the guard words. Every process maps the same
// layout, so it is fixed.
static_assert(sizeof(CACHE_RECORD) == 5 * sizeof(std::uint64_t));
static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Spins before a reader or writer starts to yield; a writer is inside the
// record for a few nanoseconds unless it was preempted.
constexpr unsigned kSpins = 64;
// A reader that finds a writer inside for this long reads "no value".
constexpr auto kReaderPatience = 50ms;
// A writer waits this long for its turn, checking now and then whether the
// holder still lives; then it gives up and does not store.
constexpr auto kWriterPatience = 1000ms;
constexpr auto kOwnerCheckInterval = 10ms;

// Names of simulated sessions start with a NUL byte, which no resource name
// reported by an open I/O session contains.
constexpr std::string_view kSimulatedPrefix{"\0simulated\0", 11};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

thread_local std::uint32_t t_thread_id = 0;

void ForgetThreadIdInChild() { t_thread_id = 0; }

std::uint32_t ThisThreadId() {
  if (t_thread_id == 0) {
    static std::once_flag registered;
    // A forked child must not act under its parent's thread id.
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild); });
    t_thread_id = static_cast<std::uint32_t>(gettid());
  }
  return t_thread_id;
}

bool ThreadAlive(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

std::uint32_t TakeTurn(std::uint32_t& owner_word) {
  std::atomic_ref<std::uint32_t> owner(owner_word);
  const std::uint32_t me = ThisThreadId();
  const Clock::time_point start = Clock::now();
  Clock::time_point next_check = start + kOwnerCheckInterval;
  for (unsigned spin = 0;; ++spin) {
    std::uint32_t holder = 0;
    if (owner.compare_exchange_weak(holder, me, std::memory_order_acquire,
                                    std::memory_order_relaxed))
      return me;
    if (holder == me) {
      // Only a writer of an earlier life of this thread id can have left it.
      if (owner.compare_exchange_strong(holder, me, std::memory_order_acquire)) return me;
      continue;
    }
    if (spin < kSpins) {
      CpuRelax();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= next_check) {
      if (holder != 0 && !ThreadAlive(holder) &&
          owner.compare_exchange_strong(holder, me, std::memory_order_acquire))
        return me;
      next_check = now + kOwnerCheckInterval;
    }
    if (now - start >= kWriterPatience) return 0;
    std::this_thread::yield();
  }
}

void GiveTurn(std::uint32_t& owner_word) {
  std::atomic_ref<std::uint32_t>(owner_word).store(0, std::memory_order_release);
}

void ToWords(const CACHE_RECORD& record, std::uint64_t* words) {
  std::memcpy(words, &record, sizeof record);
}

CACHE_RECORD FromWords(const std::uint64_t* words) {
  CACHE_RECORD record;
  std::memcpy(static_cast<void*>(&record), words, sizeof record);
  return record;
}

WORD TypeOf(std::uint64_t first_word) {
  CACHE_RECORD probe;
  std::memcpy(&probe.type, &first_word, sizeof probe.type);
  return probe.type;
}

std::u16string_view TextOf(const CACHE_RECORD& record) {
  const char16_t* text = record.value.text;
  std::size_t length = 0;
  while (length < CACHE_RECORD::kMaxText && text[length] != u'\0') ++length;
  return {text, length};
}

bool SameValue(const CACHE_RECORD& a, const CACHE_RECORD& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case CACHE_RECORD::kInt:
      return a.value.lVal == b.value.lVal;
    case CACHE_RECORD::kReal:
      return a.value.dblVal == b.value.dblVal;
    case CACHE_RECORD::kString:
      return TextOf(a) == TextOf(b);
    default:
      return false;
  }
}

bool FitsRecord(std::u16string_view text) {
  return text.size() <= CACHE_RECORD::kMaxText && text.find(u'\0') == std::u16string_view::npos;
}

}  // namespace

CStateCache::CStateCache(std::u16string_view attribute, std::u16string_view resource,
                         std::u16string_view channel, bool simulated)
    : attribute_(attribute) {
  static_assert(sizeof(View) == 48);
  static_assert(std::is_trivially_copyable_v<CACHE_RECORD>);
  std::u16string composed;
  composed.reserve(resource.size() + channel.size() + attribute.size() + 4);
  composed.append(resource).append(u"::").append(channel).append(u"::").append(attribute);
  section_name_ = vek::com::Utf16ToUtf8(composed);
  // Any length is accepted: the platform maps long names onto distinct objects.
  std::string object_name = simulated ? std::string(kSimulatedPrefix) + section_name_ : section_name_;
  try {
    section_ = vek::sys::SharedSection::CreateOrOpen(object_name, sizeof(View));
  } catch (const std::exception&) {
    section_.reset();  // an entry without a section simply never holds a value
  }
  if (section_) view_ = static_cast<View*>(section_->data());
}

CStateCache::~CStateCache() = default;

template <std::size_t Words>
inline bool CStateCache::ReadWords(std::uint64_t* out) const {
  if (!view_) return false;
  // The first try is inline: a writer is inside the record only rarely.
  if (TryReadWords<Words>(out)) [[likely]]
    return true;
  return WaitAndReadWords(out, Words);
}

bool CStateCache::WaitAndReadWords(std::uint64_t* out, std::size_t words) const {
  Clock::time_point start{};
  bool owner_checked = false;
  for (unsigned attempt = 0;; ++attempt) {
    if (words == 1 ? TryReadWords<1>(out) : words == 2 ? TryReadWords<2>(out) : TryReadWords<5>(out)) return true;
    if (attempt < kSpins) {
      CpuRelax();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (attempt == kSpins) start = now;
    if (now - start >= kReaderPatience) {
      // A writer that died inside the record leaves it half-written: clear it
      // once, so later reads are fast again.
      std::atomic_ref<std::uint32_t> owner(view_->owner);
      const std::uint32_t holder = owner.load(std::memory_order_relaxed);
      if (!owner_checked && holder != 0 && !ThreadAlive(holder)) {
        owner_checked = true;
        const_cast<CStateCache*>(this)->Invalidate();
        continue;
      }
      return false;
    }
    std::this_thread::yield();
  }
}

bool CStateCache::Read(CACHE_RECORD* record) const {
  std::uint64_t words[5];
  if (!ReadWords<5>(words)) return false;
  *record = FromWords(words);
  return true;
}

bool CStateCache::Store(const CACHE_RECORD& record, bool only_if_different) {
  if (!view_) return true;
  // The same value again (a channel selected before every exchange) is told
  // by a read alone, without the writer's turn.
  std::uint64_t seen_words[5];
  if (only_if_different && TryReadWords<5>(seen_words) && SameValue(FromWords(seen_words), record)) return false;
  if (TakeTurn(view_->owner) == 0) return true;  // not stored: the caller sends anyway
  std::uint64_t current[5];
  for (std::size_t i = 0; i < 5; ++i)
    current[i] = std::atomic_ref<std::uint64_t>(view_->words[i]).load(std::memory_order_relaxed);
  std::atomic_ref<std::uint32_t> sequence(view_->sequence);
  const std::uint32_t seen = sequence.load(std::memory_order_relaxed);
  const std::uint32_t entered = seen | 1u;
  // An odd count left by a writer that died inside means the record is torn:
  // it then counts as different from anything.
  const bool torn = (seen & 1u) != 0;
  if (only_if_different && !torn && SameValue(FromWords(current), record)) {
    GiveTurn(view_->owner);
    return false;
  }
  std::uint64_t words[5];
  ToWords(record, words);
  // Release stores publish the odd count before any of the new data.
  sequence.store(entered, std::memory_order_relaxed);
  for (std::size_t i = 0; i < 5; ++i)
    std::atomic_ref<std::uint64_t>(view_->words[i]).store(words[i], std::memory_order_release);
  sequence.store(entered + 1u, std::memory_order_release);
  GiveTurn(view_->owner);
  return true;
}

void CStateCache::Invalidate() { Store(CACHE_RECORD{}, false); }

bool CStateCache::IsValid() const {
  std::uint64_t words[1];
  return ReadWords<1>(words) && TypeOf(words[0]) != CACHE_RECORD::kEmpty;
}

LONG CStateCache::GetInt(bool* valid) {
  std::uint64_t words[2];
  const bool ok = ReadWords<2>(words) && TypeOf(words[0]) == CACHE_RECORD::kInt;
  if (valid) *valid = ok;
  if (!ok) return 0;
  LONG value;
  std::memcpy(&value, &words[1], sizeof value);
  return value;
}

double CStateCache::GetReal(bool* valid) {
  std::uint64_t words[2];
  const bool ok = ReadWords<2>(words) && TypeOf(words[0]) == CACHE_RECORD::kReal;
  if (valid) *valid = ok;
  if (!ok) return std::numeric_limits<double>::quiet_NaN();
  double value;
  std::memcpy(&value, &words[1], sizeof value);
  return value;
}

std::u16string CStateCache::GetString(bool* valid) {
  CACHE_RECORD record;
  const bool ok = Read(&record) && record.type == CACHE_RECORD::kString;
  if (valid) *valid = ok;
  return ok ? std::u16string(TextOf(record)) : std::u16string();
}

bool CStateCache::EqualsString(std::u16string_view text) const {
  CACHE_RECORD record;
  return Read(&record) && record.type == CACHE_RECORD::kString && FitsRecord(text) &&
         TextOf(record) == text;
}

bool CStateCache::EqualsReal(double value) const {
  CACHE_RECORD record;
  return Read(&record) && record.type == CACHE_RECORD::kReal && record.value.dblVal == value;
}

bool CStateCache::EqualsInt(LONG value) const {
  CACHE_RECORD record;
  return Read(&record) && record.type == CACHE_RECORD::kInt && record.value.lVal == value;
}

bool CStateCache::Equals(const CACHE_RECORD& other) const {
  CACHE_RECORD record;
  return Read(&record) && SameValue(record, other);
}

bool CStateCache::SetString(std::u16string_view text) {
  if (!FitsRecord(text)) {
    Invalidate();
    return true;
  }
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kString;
  std::memcpy(record.value.text, text.data(), text.size() * sizeof(char16_t));
  return Store(record, true);
}

bool CStateCache::SetReal(double value) {
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kReal;
  record.value.dblVal = value;
  return Store(record, true);
}

bool CStateCache::SetInt(LONG value) {
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kInt;
  record.value.lVal = value;
  return Store(record, true);
}

bool CStateCache::Set(const CACHE_RECORD& record) {
  if (record.type == CACHE_RECORD::kString && TextOf(record).size() == CACHE_RECORD::kMaxText &&
      record.value.text[CACHE_RECORD::kMaxText] != u'\0') {
    Invalidate();  // not terminated: not a text the record can hold
    return true;
  }
  return Store(record, true);
}

// ---------------------------------------------------------------------------

CTimeredStateCache::CTimeredStateCache(std::u16string_view attribute, std::u16string_view resource,
                                       std::u16string_view channel, bool simulated,
                                       DWORD period_ms)
    : CStateCache(attribute, resource, channel, simulated), period_ms_(period_ms) {}

CTimeredStateCache::~CTimeredStateCache() {
  {
    std::lock_guard<std::mutex> guard(wake_mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  if (expiry_.joinable()) expiry_.join();
}

bool CTimeredStateCache::StartExpiry() {
  if (pending_) return true;
  // A thread that has marked itself done only has to return.
  if (expiry_.joinable()) expiry_.join();
  {
    std::lock_guard<std::mutex> guard(wake_mutex_);
    if (closing_) return false;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(period_ms_);
  try {
    expiry_ = std::thread(&CTimeredStateCache::ExpiryThread, this, deadline);
  } catch (const std::system_error&) {
    return false;
  }
  pending_ = true;
  return true;
}

void CTimeredStateCache::ExpiryThread(Clock::time_point deadline) {
  {
    std::unique_lock<std::mutex> guard(wake_mutex_);
    wake_.wait_until(guard, deadline, [this] { return closing_; });
  }
  // Also when woken early by destruction: a value left behind would never
  // expire for the other processes that share it.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CStateCache::Invalidate();
  pending_ = false;
}

bool CTimeredStateCache::ExpiryPending() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return pending_;
}

template <typename Fn>
bool CTimeredStateCache::StoreTimed(Fn&& store) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!StartExpiry()) {
    CStateCache::Invalidate();  // a value without its expiry must not stay
    return true;
  }
  return store();
}

void CTimeredStateCache::Invalidate() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  CStateCache::Invalidate();
}

LONG CTimeredStateCache::GetInt(bool* valid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return CStateCache::GetInt(valid);
}

double CTimeredStateCache::GetReal(bool* valid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return CStateCache::GetReal(valid);
}

std::u16string CTimeredStateCache::GetString(bool* valid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return CStateCache::GetString(valid);
}

bool CTimeredStateCache::SetString(std::u16string_view text) {
  return StoreTimed([&] { return CStateCache::SetString(text); });
}

bool CTimeredStateCache::SetReal(double value) {
  return StoreTimed([&] { return CStateCache::SetReal(value); });
}

bool CTimeredStateCache::SetInt(LONG value) {
  return StoreTimed([&] { return CStateCache::SetInt(value); });
}

bool CTimeredStateCache::Set(const CACHE_RECORD& record) {
  return StoreTimed([&] { return CStateCache::Set(record); });
}
