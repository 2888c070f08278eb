#include "framework/state_cache.h"

#include <pthread.h>
#include <time.h>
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

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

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
// A writer waits this long for its turn (a dead holder hands it on at once);
// then it gives up and does not store.
constexpr auto kWriterPatience = 1000ms;

// Names of simulated sessions start with a NUL byte, which no resource name
// reported by an open I/O session contains.
constexpr std::string_view kSimulatedPrefix{"\0simulated\0", 11};

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Deadline of a wait on the writers' turn (the realtime clock is the one
// every thread library and checker knows for a timed mutex wait).
timespec TurnDeadline() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto patience = std::chrono::duration_cast<std::chrono::nanoseconds>(kWriterPatience).count();
  const long long total = static_cast<long long>(now.tv_nsec) + patience;
  now.tv_sec += static_cast<time_t>(total / 1000000000LL);
  now.tv_nsec = static_cast<long>(total % 1000000000LL);
  return now;
}

void InitializeSection(void* data) {
  auto* view = static_cast<CACHE_SECTION*>(data);
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&view->turn, &attributes);
  for (pthread_mutex_t& slot : view->stores) pthread_mutex_init(&slot, &attributes);
  pthread_mutexattr_destroy(&attributes);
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
  static_assert(std::is_trivially_copyable_v<CACHE_RECORD>);
  std::u16string composed;
  composed.reserve(resource.size() + channel.size() + attribute.size() + 4);
  composed.append(resource).append(u"::").append(channel).append(u"::").append(attribute);
  section_name_ = vek::com::Utf16ToUtf8(composed);
  // Any length is accepted: the platform maps long names onto distinct objects.
  std::string object_name = simulated ? std::string(kSimulatedPrefix) + section_name_ : section_name_;
  // An entry without a section never holds a value; callers that cannot do
  // without one (simulation) fail instead.
  errno = 0;
  try {
    section_ = vek::sys::SharedSection::CreateOrOpen(object_name, sizeof(View), InitializeSection);
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  } catch (const std::exception&) {
    if (errno == 0) errno = EIO;
  }
  if (section_)
    view_ = static_cast<View*>(section_->data());
  else
    section_error_ = errno != 0 ? errno : EIO;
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
  bool repaired = false;
  for (unsigned attempt = 0;; ++attempt) {
    if (words == 1 ? TryReadWords<1>(out) : words == 2 ? TryReadWords<2>(out) : TryReadWords<5>(out)) return true;
    if (attempt < kSpins) {
      CpuRelax();
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (attempt == kSpins) start = now;
    if (now - start >= kReaderPatience) {
      // A writer that died inside the record leaves it half-written: the
      // turn tells (its robust mutex reports the dead owner); repair it once,
      // so later reads are fast again. A live holder, stopped or slow: no value.
      if (!repaired) {
        repaired = true;
        const int rc = pthread_mutex_trylock(&view_->turn);
        if (rc == 0 || rc == EOWNERDEAD) {
          const bool inside =
              (std::atomic_ref<std::uint32_t>(view_->sequence).load(std::memory_order_relaxed) & kInside) != 0;
          if (rc == EOWNERDEAD) pthread_mutex_consistent(&view_->turn);
          if (rc == EOWNERDEAD || inside) RepairAfterDeadWriter();
          pthread_mutex_unlock(&view_->turn);
          continue;
        }
      }
      return false;
    }
    std::this_thread::yield();
  }
}

bool CStateCache::TakeTurn() const {
  const timespec deadline = TurnDeadline();
  int rc;
  do {
    rc = pthread_mutex_timedlock(&view_->turn, &deadline);
  } while (rc == EINTR);
  if (rc == EOWNERDEAD) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's timed lock counts only a plain success as taken; a
    // turn won from a dead owner must be counted too, or its unlock is "wrong".
    __tsan_mutex_pre_lock(&view_->turn, __tsan_mutex_try_lock);
    __tsan_mutex_post_lock(&view_->turn, __tsan_mutex_try_lock, 0);
#endif
    pthread_mutex_consistent(&view_->turn);
    RepairAfterDeadWriter();
    return true;
  }
  return rc == 0;
}

void CStateCache::GiveTurn() const { pthread_mutex_unlock(&view_->turn); }

void CStateCache::RepairAfterDeadWriter() const {
  // Under the turn: whatever the dead writer left is no value any more.
  std::atomic_ref<std::uint64_t>(view_->ticket).fetch_add(1, std::memory_order_acq_rel);
  std::atomic_ref<std::uint32_t> sequence(view_->sequence);
  const std::uint32_t seen = sequence.load(std::memory_order_relaxed);
  sequence.store(((seen & ~(kInside | kNoValue)) + kWriteStep) | kNoValue, std::memory_order_release);
}

void CStateCache::MarkNoValue() const {
  std::atomic_ref<std::uint64_t>(view_->ticket).fetch_add(1, std::memory_order_acq_rel);
  std::atomic_ref<std::uint32_t>(view_->sequence).fetch_or(kNoValue, std::memory_order_acq_rel);
}

bool CStateCache::Read(CACHE_RECORD* record) const {
  std::uint64_t words[5];
  if (!ReadWords<5>(words)) return false;
  *record = FromWords(words);
  return true;
}

CStateCache::Pending::Pending(Pending&& other) noexcept
    : changed(other.changed), ticket(other.ticket), store_of_(other.store_of_), slot_(other.slot_) {
  other.store_of_ = nullptr;
  other.slot_ = nullptr;
}

CStateCache::Pending& CStateCache::Pending::operator=(Pending&& other) noexcept {
  if (this != &other) {
    if (store_of_) store_of_->EndStore(*this, false);
    changed = other.changed;
    ticket = other.ticket;
    store_of_ = other.store_of_;
    slot_ = other.slot_;
    other.store_of_ = nullptr;
    other.slot_ = nullptr;
  }
  return *this;
}

CStateCache::Pending::~Pending() {
  if (store_of_) store_of_->EndStore(*this, false);
}

pthread_mutex_t* CStateCache::TakeStoreSlot() const {
  for (pthread_mutex_t& slot : view_->stores) {
    const int rc = pthread_mutex_trylock(&slot);
    if (rc == 0) return &slot;
    if (rc == EOWNERDEAD) {
      // A store whose process died: it ends now, and the slot is this one's.
      pthread_mutex_consistent(&slot);
      MarkNoValue();
      return &slot;
    }
  }
  return nullptr;
}

bool CStateCache::StoreUnderWay() const {
  bool under_way = std::atomic_ref<std::uint32_t>(view_->unslotted).load(std::memory_order_acquire) != 0;
  for (pthread_mutex_t& slot : view_->stores) {
    const int rc = pthread_mutex_trylock(&slot);
    if (rc == EOWNERDEAD) {
      pthread_mutex_consistent(&slot);
      MarkNoValue();
    }
    if (rc == 0 || rc == EOWNERDEAD)
      pthread_mutex_unlock(&slot);
    else if (rc != ENOTRECOVERABLE)
      under_way = true;  // held by a live store (this thread's own too)
  }
  return under_way;
}

void CStateCache::EndStore(const Pending& pending, bool kept) const {
  // A store that did not keep its value may still have reached the
  // instrument: no value, and every read that overlapped it is not kept.
  if (!kept) MarkNoValue();
  if (pending.slot_)
    pthread_mutex_unlock(pending.slot_);
  else
    std::atomic_ref<std::uint32_t>(view_->unslotted).fetch_sub(1, std::memory_order_acq_rel);
  pending.store_of_ = nullptr;
  pending.slot_ = nullptr;
}

CStateCache::Pending CStateCache::BeginStore(const CACHE_RECORD& record) {
  if (!view_) return {};
  // The same value again (a channel selected before every exchange) is told
  // by a read alone.
  std::uint64_t seen_words[5];
  if (record.type != CACHE_RECORD::kEmpty && ReadWords<5>(seen_words) && SameValue(FromWords(seen_words), record))
    return {false, 0};
  // Under way before it moves the ticket: a read that began after the move
  // finds the store in its slot (or counted) until it ends.
  pthread_mutex_t* const slot = TakeStoreSlot();
  if (!slot) std::atomic_ref<std::uint32_t>(view_->unslotted).fetch_add(1, std::memory_order_acq_rel);
  // From here on no reader takes the value the entry held.
  const std::uint64_t ticket = std::atomic_ref<std::uint64_t>(view_->ticket).fetch_add(1, std::memory_order_acq_rel) + 1;
  std::atomic_ref<std::uint32_t>(view_->sequence).fetch_or(kNoValue, std::memory_order_acq_rel);
  Pending pending(true, ticket);
  pending.store_of_ = this;
  pending.slot_ = slot;
  return pending;
}

CStateCache::Pending CStateCache::BeginFill() const {
  if (!view_) return {};
  // Stores whose process died end before the ticket is taken, so they do not
  // cost this read its keeping.
  StoreUnderWay();
  return {true, std::atomic_ref<std::uint64_t>(view_->ticket).load(std::memory_order_acquire)};
}

bool CStateCache::Publish(std::uint64_t ticket_seen, const CACHE_RECORD& record) const {
  // Claims the next ticket only when nobody began another store since: a
  // value sent or read before someone else's must not stay as the current one.
  std::uint64_t expected = ticket_seen;
  std::atomic_ref<std::uint64_t> ticket(view_->ticket);
  if (!ticket.compare_exchange_strong(expected, ticket_seen + 1, std::memory_order_acq_rel)) return false;
  std::uint64_t words[5];
  ToWords(record, words);
  std::atomic_ref<std::uint32_t> sequence(view_->sequence);
  // The odd count is published before any of the new data.
  sequence.fetch_or(kInside, std::memory_order_acq_rel);
  for (std::size_t i = 0; i < 5; ++i)
    std::atomic_ref<std::uint64_t>(view_->record[i]).store(words[i], std::memory_order_release);
  // Leaving: the record holds the value unless a store or an invalidation
  // began meanwhile (it advanced the ticket before it marked the record, so
  // either this check sees it or its mark comes after this store). Every
  // look at the sequence word acquires: a mark seen there brings the ticket
  // moved before it, so the check below sees that ticket.
  std::uint32_t seen = sequence.load(std::memory_order_acquire);
  for (;;) {
    const bool current = ticket.load(std::memory_order_acquire) == ticket_seen + 1;
    const std::uint32_t left = ((seen & ~(kInside | kNoValue)) + kWriteStep) | (current ? 0 : kNoValue);
    if (sequence.compare_exchange_weak(seen, left, std::memory_order_acq_rel, std::memory_order_acquire)) break;
  }
  return true;
}

bool CStateCache::CompleteStore(const Pending& pending, const CACHE_RECORD& record) {
  const bool store = pending.store_of_ == this;
  bool kept = false;
  if (view_ && pending.changed && record.type != CACHE_RECORD::kEmpty && TakeTurn()) {
    // A read is kept only when no store was under way since it began: one
    // under way now shows in its slot, one that ended since moved the ticket.
    kept = (store || !StoreUnderWay()) && Publish(pending.ticket, record);
    GiveTurn();
  }
  if (store) EndStore(pending, kept);
  return kept;
}

bool CStateCache::Store(const CACHE_RECORD& record) {
  const Pending pending = BeginStore(record);
  if (pending.changed) CStateCache::CompleteStore(pending, record);
  return pending.changed;
}

void CStateCache::Invalidate() {
  if (view_) MarkNoValue();
}

CACHE_RECORD CStateCache::RealRecord(double value) {
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kReal;
  record.value.dblVal = value;
  return record;
}

CACHE_RECORD CStateCache::IntRecord(LONG value) {
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kInt;
  record.value.lVal = value;
  return record;
}

CACHE_RECORD CStateCache::TextRecord(std::u16string_view text) {
  CACHE_RECORD record;
  if (!FitsRecord(text)) return record;
  record.type = CACHE_RECORD::kString;
  std::memcpy(record.value.text, text.data(), text.size() * sizeof(char16_t));
  return record;
}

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
  return Store(TextRecord(text));
}

bool CStateCache::SetReal(double value) { return Store(RealRecord(value)); }

bool CStateCache::SetInt(LONG value) { return Store(IntRecord(value)); }

bool CStateCache::Set(const CACHE_RECORD& record) {
  if (record.type == CACHE_RECORD::kString && TextOf(record).size() == CACHE_RECORD::kMaxText &&
      record.value.text[CACHE_RECORD::kMaxText] != u'\0') {
    Invalidate();  // not terminated: not a text the record can hold
    return true;
  }
  return Store(record);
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

bool CTimeredStateCache::CompleteStore(const Pending& pending, const CACHE_RECORD& record) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!StartExpiry()) {
    CStateCache::Invalidate();
    return false;
  }
  return CStateCache::CompleteStore(pending, record);
}
