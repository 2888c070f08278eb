#pragma once
// Cached instrument settings shared by every driver instance on one resource,
// in this process or another: each entry is a small value record in a named
// shared-memory section.
//
// The record is guarded by a sequence counter next to it, so a reader never
// takes a half-written value (it retries, and after a bounded wait reads "no
// value"), and a read is a few plain memory loads with no system call. A value
// bound for the instrument is stored in two steps (BeginStore, CompleteStore):
// in between the entry holds no value, so nobody answers from a value the
// instrument has not taken; a value read from the instrument is kept only when
// no store was under way while it was read, so a read taken before another
// session's command went out never stays as the current value. Writers of all
// processes take a robust mutex in the section in turn; a store that cannot
// have it leaves the entry empty.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "framework/collections.h"
#include "framework/state_cache_section.h"
#include "sys/wintypes.h"

namespace vek::sys {
class SharedSection;
}

// The 40-byte value record every process reads and writes.
struct CACHE_RECORD {
  static constexpr WORD kEmpty = 0;   // no value
  static constexpr WORD kInt = 3;     // 32-bit signed integer
  static constexpr WORD kReal = 5;    // IEEE double
  static constexpr WORD kString = 8;  // UTF-16 text, NUL-terminated
  static constexpr std::size_t kMaxText = 15;

  WORD type = kEmpty;
  BYTE reserved[6] = {};
  union {
    char16_t text[kMaxText + 1];  // first, so {} zeroes all 32 bytes
    LONG lVal;
    double dblVal;
  } value{};
};
static_assert(sizeof(CACHE_RECORD) == 40, "the shared record layout is fixed");

class CStateCache {
 public:
  // `channel` is empty for the root's entries. A simulated session keeps its
  // entries apart from those of a real instrument with the same descriptor.
  CStateCache(std::u16string_view attribute, std::u16string_view resource,
              std::u16string_view channel, bool simulated = false);
  virtual ~CStateCache();
  CStateCache(const CStateCache&) = delete;
  CStateCache& operator=(const CStateCache&) = delete;

  virtual void Invalidate();
  bool IsValid() const;

  // The stored value when it has the asked type, else 0 / NaN / empty text;
  // `valid` (optional) tells which.
  virtual LONG GetInt(bool* valid = nullptr);
  virtual double GetReal(bool* valid = nullptr);
  virtual std::u16string GetString(bool* valid = nullptr);

  bool EqualsString(std::u16string_view text) const;
  bool EqualsReal(double value) const;  // NaN never equals
  bool EqualsInt(LONG value) const;
  bool Equals(const CACHE_RECORD& record) const;

  // Store when the value or its type differs; the result tells whether it did
  // ("changed"). A text that does not fit the record (more than 15 characters,
  // or an embedded NUL) is not cached: the entry is invalidated and the result
  // is true, so the caller sends it.
  virtual bool SetString(std::u16string_view text);
  virtual bool SetReal(double value);
  virtual bool SetInt(LONG value);
  virtual bool Set(const CACHE_RECORD& record);

  // A store in two steps, for a value that must reach the instrument first.
  // BeginStore tells whether `record` differs from the entry's value
  // ("changed"; a record of no value always does) and, when it does, leaves
  // the entry without a value and the store under way until CompleteStore or
  // until its Pending goes (a store that never completes leaves no value).
  // CompleteStore stores the record only when no other store or invalidation
  // began since (in any process), and tells whether it did; otherwise, and
  // when the writers' turn cannot be had, the entry ends without a value.
  //
  // BeginFill starts keeping a value yet to be read from the instrument,
  // without touching the entry; its CompleteStore keeps the value only when
  // no store was under way at any moment from BeginFill on (in any process;
  // a store whose process died counts as ended), since such a store's command
  // may have reached the instrument after the read.
  //
  // A Pending belongs to the thread that began it and to the entry's lifetime.
  class Pending {
   public:
    Pending() = default;
    Pending(Pending&& other) noexcept;
    Pending& operator=(Pending&& other) noexcept;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending();

    bool changed = true;
    std::uint64_t ticket = 0;  // the one the store or fill began under

   private:
    friend class CStateCache;
    Pending(bool changed_, std::uint64_t ticket_) : changed(changed_), ticket(ticket_) {}
    // A store under way, not yet ended: its entry, and the slot it holds
    // (none when every slot was taken).
    mutable const CStateCache* store_of_ = nullptr;
    mutable pthread_mutex_t* slot_ = nullptr;
  };
  Pending BeginStore(const CACHE_RECORD& record);
  Pending BeginFill() const;
  virtual bool CompleteStore(const Pending& pending, const CACHE_RECORD& record);

  // Records of one value; a text the record cannot hold gives a record of no
  // value.
  static CACHE_RECORD RealRecord(double value);
  static CACHE_RECORD IntRecord(LONG value);
  static CACHE_RECORD TextRecord(std::u16string_view text);

  // One look at the record without waiting or locking (timed entries too):
  // true with the value when the entry holds one of that type and no writer
  // was inside; otherwise false, and the caller reads the usual way. For the
  // cached-read path, which must cost no more than a few loads.
  bool PeekReal(double* value) const { return Peek(CACHE_RECORD::kReal, value); }
  bool PeekInt(LONG* value) const { return Peek(CACHE_RECORD::kInt, value); }

  // Holds the entry against its own expiry (timed entries); nothing for a
  // plain entry.
  virtual void Lock() {}
  virtual void Unlock() {}

  // The attribute name, key of list lookups.
  const std::u16string& Name() const { return attribute_; }
  // "<resource>::<channel>::<attribute>", UTF-8.
  const std::string& SectionName() const { return section_name_; }
  // False when the section could not be made: the entry then never holds a
  // value and every store reports "changed". SectionError is why (errno).
  bool HasSection() const { return view_ != nullptr; }
  int SectionError() const { return section_error_; }

 protected:
  // One consistent copy of the record; false when none could be had.
  bool Read(CACHE_RECORD* record) const;
  // Compare-and-store of a whole record at once: BeginStore, then
  // CompleteStore; tells whether it changed.
  bool Store(const CACHE_RECORD& record);

 private:
  using View = CACHE_SECTION;

  // The sequence word's bits (state_cache_section.h).
  static constexpr std::uint32_t kInside = 1;
  static constexpr std::uint32_t kNoValue = 2;
  static constexpr std::uint32_t kWriteStep = 4;

  // One consistent copy of the record's first words; a record marked as
  // holding no value reads as no value.
  template <std::size_t Words>
  bool TryReadWords(std::uint64_t* out) const {
    // One look at the pointer: the acquire loads below would make the
    // compiler fetch it again before each of them.
    View* const view = view_;
    std::atomic_ref<std::uint32_t> sequence(view->sequence);
    const std::uint32_t before = sequence.load(std::memory_order_acquire);
    if ((before & kInside) != 0) return false;
    // Acquire loads keep the second look at the count behind the data.
    for (std::size_t i = 0; i < Words; ++i)
      out[i] = std::atomic_ref<std::uint64_t>(view->record[i]).load(std::memory_order_acquire);
    if (sequence.load(std::memory_order_relaxed) != before) return false;
    if ((before & kNoValue) != 0) out[0] = 0;  // the type word: no value
    return true;
  }
  template <class T>
  bool Peek(WORD type, T* value) const {
    std::uint64_t words[2];
    if (!view_ || !TryReadWords<2>(words)) return false;
    WORD held;
    std::memcpy(&held, &words[0], sizeof held);
    if (held != type) return false;
    std::memcpy(value, &words[1], sizeof *value);
    return true;
  }
  template <std::size_t Words>
  [[gnu::always_inline]] bool ReadWords(std::uint64_t* out) const;
  // After a try that met a writer: retries, bounded (1, 2 or 5 words).
  [[gnu::noinline]] bool WaitAndReadWords(std::uint64_t* out, std::size_t words) const;
  // The writers' turn, bounded; false when it cannot be had.
  bool TakeTurn() const;
  void GiveTurn() const;
  // After the holder of the turn died: the record may be torn.
  void RepairAfterDeadWriter() const;
  // Marks the record as holding no value, without the writers' turn.
  void MarkNoValue() const;
  // Under the turn: claims the ticket after `ticket` and writes the record;
  // false when another ticket was taken since.
  bool Publish(std::uint64_t ticket, const CACHE_RECORD& record) const;
  // A slot for a store begun now; none when all are taken.
  pthread_mutex_t* TakeStoreSlot() const;
  // Whether a store is under way; ends those whose process died (which
  // moves the ticket).
  bool StoreUnderWay() const;
  // Ends a store that was begun: frees its slot; one that did not keep its
  // value leaves none.
  void EndStore(const Pending& pending, bool kept) const;

  std::string section_name_;
  std::unique_ptr<vek::sys::SharedSection> section_;
  View* view_ = nullptr;
  int section_error_ = 0;
  std::u16string attribute_;
};

// An entry that forgets its value a period after the first store of a burst
// (instrument status registers). Each pending expiry runs on its own thread,
// which destruction wakes early and always joins.
class CTimeredStateCache : public CStateCache {
 public:
  static constexpr DWORD kDefaultPeriodMs = 100;

  CTimeredStateCache(std::u16string_view attribute, std::u16string_view resource,
                     std::u16string_view channel, bool simulated = false,
                     DWORD period_ms = kDefaultPeriodMs);
  ~CTimeredStateCache() override;

  void Invalidate() override;
  LONG GetInt(bool* valid = nullptr) override;
  double GetReal(bool* valid = nullptr) override;
  std::u16string GetString(bool* valid = nullptr) override;
  bool SetString(std::u16string_view text) override;
  bool SetReal(double value) override;
  bool SetInt(LONG value) override;
  bool Set(const CACHE_RECORD& record) override;
  bool CompleteStore(const Pending& pending, const CACHE_RECORD& record) override;
  void Lock() override { lock_.lock(); }
  void Unlock() override { lock_.unlock(); }

  DWORD Period() const { return period_ms_; }
  bool ExpiryPending();

 private:
  // Under lock_: starts the expiry unless one is pending. False when no
  // thread could be started (the value must then not be kept).
  bool StartExpiry();
  void ExpiryThread(std::chrono::steady_clock::time_point deadline);
  template <typename Fn>
  bool StoreTimed(Fn&& store);

  DWORD period_ms_;
  std::recursive_mutex lock_;
  bool pending_ = false;
  std::thread expiry_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool closing_ = false;
};

// The cache entries of one driver object, owned by the list; Find ignores
// letter case.
class CStateCacheList : public CNamedCollection<CStateCache, 256, 1> {
 public:
  void InvalidateAll() {
    for (CStateCache* entry : *this) entry->Invalidate();
  }
};

// The channel's list.
class CMyStateCacheList : public CStateCacheList {};
