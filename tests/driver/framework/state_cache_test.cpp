// The shared attribute cache: value semantics of one entry, sharing between
// entries and processes, the timed entries' expiry and the entry lists.
#include "framework/state_cache.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "framework/state_cache_section.h"
#include "sys/shared_memory.h"
#include "testsupport/wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::test::WaitUntil;

// Part of each section's name. The tests that open a section by hand spell this text out again, so
// the two have to change together.
constexpr char16_t kResource[] = u"GPIB0::1::INSTR";

// Each call makes a new instance. Calls with equal arguments reach the same section while one of
// the instances lives, which is how the tests stand in for several sessions.
std::unique_ptr<CStateCache> Entry(std::u16string_view attribute = u"CurrentLimit",
                                   std::u16string_view channel = u"CH1", bool simulated = false) {
  // The simulated flag also decides which section is opened: the same three names with another
  // flag give an entry that shares nothing with this one.
  return std::make_unique<CStateCache>(attribute, kResource, channel, simulated);
}

// Runs `child` in a forked process and returns its exit status (0 is success).
// The child never returns into the test runner.
int RunInChild(const std::function<int()>& child, std::chrono::milliseconds limit = 20000ms) {
  // The child starts with a copy of the parent's memory, so entries it opens for itself go through
  // the section's name as those of an unrelated process would.
  pid_t pid = fork();
  if (pid == 0) {
    // Stays 99 when the child throws, which keeps an exception apart from the small codes the
    // children return.
    int code = 99;
    try {
      code = child();
    } catch (...) {
    }
    // Leaves without running destructors or exit handlers, which would otherwise work on the
    // child's copies of the parent's objects and of the test runner.
    _exit(code);
  }
  // The failures of this helper are negative, so they cannot be mistaken for an exit status, which
  // lies between 0 and 255.
  if (pid < 0) return -1;
  const auto deadline = Clock::now() + limit;
  int status = 0;
  // With WNOHANG the call returns 0 while the child runs, so a child that hangs is noticed at the
  // deadline instead of blocking the whole run.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child, so that no zombie is left behind.
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(1ms);
  }
  // A child ended by a signal has no exit status and gives -3.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(StateCacheEntry, NewSectionHoldsNoValue) {
  auto entry = Entry();
  ASSERT_TRUE(entry->HasSection());
  // Set to true before each read, so that the false checked afterwards must have been written by
  // the getter.
  bool valid = true;
  EXPECT_FALSE(entry->IsValid());
  EXPECT_EQ(entry->GetInt(&valid), 0);
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_TRUE(std::isnan(entry->GetReal(&valid)));
  EXPECT_FALSE(valid);
  valid = true;
  EXPECT_EQ(entry->GetString(&valid), u"");
  EXPECT_FALSE(valid);
}

TEST(StateCacheEntry, SectionNamesFollowResourceChannelAndAttribute) {
  EXPECT_EQ(Entry()->SectionName(), "GPIB0::1::INSTR::CH1::CurrentLimit");
  // An empty channel keeps its place in the name, which gives four colons in a row.
  EXPECT_EQ(Entry(u"NodeLock", u"")->SectionName(), "GPIB0::1::INSTR::::NodeLock");
}

// A store reports "changed" only when type or value differ.
struct StoreCase {
  const char* name;
  // Brings the entry to its starting state; what its own stores report is ignored.
  std::function<void(CStateCache&)> before;
  // The store under test, whose return value is compared with `changed`.
  std::function<bool(CStateCache&)> store;
  bool changed;
};

TEST(StateCacheEntry, StoresReportWhetherTheValueChanged) {
  const StoreCase cases[] = {
      {"same real", [](CStateCache& e) { e.SetReal(1.5); }, [](CStateCache& e) { return e.SetReal(1.5); }, false},
      {"other real", [](CStateCache& e) { e.SetReal(1.5); }, [](CStateCache& e) { return e.SetReal(1.25); }, true},
      {"NaN never equal", [](CStateCache& e) { e.SetReal(NAN); }, [](CStateCache& e) { return e.SetReal(NAN); }, true},
      {"same int", [](CStateCache& e) { e.SetInt(3); }, [](CStateCache& e) { return e.SetInt(3); }, false},
      {"int after real", [](CStateCache& e) { e.SetReal(3); }, [](CStateCache& e) { return e.SetInt(3); }, true},
      {"same text", [](CStateCache& e) { e.SetString(u"CC"); }, [](CStateCache& e) { return e.SetString(u"CC"); }, false},
      {"text case matters", [](CStateCache& e) { e.SetString(u"cc"); }, [](CStateCache& e) { return e.SetString(u"CC"); }, true},
      {"first store", [](CStateCache&) {}, [](CStateCache& e) { return e.SetInt(0); }, true},
      {"after invalidate", [](CStateCache& e) { e.SetInt(4); e.Invalidate(); }, [](CStateCache& e) { return e.SetInt(4); }, true},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto entry = Entry(u"Store");
    // Makes "first store" start without a value whatever the section held, so that storing 0 must
    // count as a change and not match an empty record.
    entry->Invalidate();
    c.before(*entry);
    EXPECT_EQ(c.store(*entry), c.changed);
  }
}

TEST(StateCacheEntry, ReadsGiveTheStoredTypeOnly) {
  auto entry = Entry();
  entry->SetInt(-7);
  bool valid = false;
  EXPECT_EQ(entry->GetInt(&valid), -7);
  EXPECT_TRUE(valid);
  // `valid` is still true from the read before, so this also shows that a read of the wrong type
  // clears it. The stored int is not converted to a real.
  EXPECT_TRUE(std::isnan(entry->GetReal(&valid)));
  EXPECT_FALSE(valid);
  EXPECT_EQ(entry->GetString(&valid), u"");
  EXPECT_FALSE(valid);
  EXPECT_TRUE(entry->EqualsInt(-7));
  EXPECT_FALSE(entry->EqualsReal(-7));

  entry->SetReal(2.5);
  EXPECT_EQ(entry->GetReal(&valid), 2.5);
  EXPECT_TRUE(valid);
  // The real replaced the int: an entry holds one value of one type, not one for each type.
  EXPECT_EQ(entry->GetInt(&valid), 0);
  EXPECT_FALSE(valid);
}

TEST(StateCacheEntry, TextsUpToFifteenCharactersAreKeptLongerOnesAreNot) {
  auto entry = Entry(u"Function");
  const std::u16string fifteen = u"ABCDEFGHIJKLMNO";
  EXPECT_TRUE(entry->SetString(fifteen));
  EXPECT_EQ(entry->GetString(), fifteen);
  EXPECT_TRUE(entry->EqualsString(fifteen));

  // Too long, or with a NUL inside: not cached, and the old value is gone so
  // nobody answers from it; every such store counts as a change.
  for (std::u16string text : {std::u16string(u"ABCDEFGHIJKLMNOP"), std::u16string(u"AB\0CD", 5)}) {
    // Puts a value in place that the refused text has to remove. This store itself must report a
    // change, which on the second round shows that the first text left nothing behind.
    ASSERT_TRUE(entry->SetString(u"HIGH"));
    EXPECT_TRUE(entry->SetString(text));
    EXPECT_FALSE(entry->IsValid());
    // The same text again still counts as a change, because there is no cached copy it could be
    // equal to.
    EXPECT_TRUE(entry->SetString(text));
    EXPECT_FALSE(entry->EqualsString(text));
  }
}

TEST(StateCacheEntry, WholeRecordStoreAndCompare) {
  auto entry = Entry();
  CACHE_RECORD record;
  record.type = CACHE_RECORD::kInt;
  record.value.lVal = 12;
  EXPECT_TRUE(entry->Set(record));
  // The record just stored is equal in type and value, so the second store reports no change, as
  // the typed setters do.
  EXPECT_FALSE(entry->Set(record));
  EXPECT_TRUE(entry->Equals(record));
  EXPECT_EQ(entry->GetInt(), 12);

  CACHE_RECORD unterminated;
  unterminated.type = CACHE_RECORD::kString;
  // Fills the whole array and leaves no room for a terminator. Such a record is treated like a
  // text that is too long: the store reports a change and the entry ends up without a value.
  for (char16_t& c : unterminated.value.text) c = u'X';
  EXPECT_TRUE(entry->Set(unterminated));
  EXPECT_FALSE(entry->IsValid());
}

TEST(StateCacheSharing, EntriesOfOneNameShareTheirValue) {
  auto first = Entry();
  first->SetReal(1.5);
  auto second = Entry();  // opened later: holds the value at once
  EXPECT_EQ(second->GetReal(), 1.5);
  EXPECT_FALSE(second->SetReal(1.5));  // already stored by the other instance
  second->SetReal(2.0);
  EXPECT_EQ(first->GetReal(), 2.0);

  // Another channel or another attribute gives another section, so the value stored above must not
  // appear there.
  EXPECT_FALSE(Entry(u"CurrentLimit", u"CH2")->IsValid());
  EXPECT_FALSE(Entry(u"OCP")->IsValid());
}

TEST(StateCacheSharing, SimulatedSessionsNeverShareWithRealOnes) {
  auto real = Entry(u"CurrentLimit", u"CH1", false);
  auto simulated = Entry(u"CurrentLimit", u"CH1", true);
  real->SetReal(1.5);
  EXPECT_FALSE(simulated->IsValid());
  simulated->SetReal(3.0);
  EXPECT_EQ(real->GetReal(), 1.5);
  EXPECT_EQ(Entry(u"CurrentLimit", u"CH1", true)->GetReal(), 3.0);
}

TEST(StateCacheSharing, SectionsGoWithTheirLastUser) {
  // The temporary is destroyed at the end of this statement, so the section has no user left when
  // the next line opens the name again. The value must not come back with it.
  Entry()->SetReal(1.5);  // made and dropped again
  EXPECT_FALSE(Entry()->IsValid());
}

TEST(StateCacheSharing, EntryWithoutSectionIsNeverValid) {
  const char* old = std::getenv("VEK_STATE_DIR");
  // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
  // variable changes.
  const std::string saved = old ? old : "";
  // Nothing can be created below /dev/null, as it is not a directory, so the entry cannot get its
  // section.
  setenv("VEK_STATE_DIR", "/dev/null/not-a-directory", 1);
  auto entry = Entry();
  // Put back as soon as the entry is made, before any check, so that the tests that follow get
  // their sections again.
  setenv("VEK_STATE_DIR", saved.c_str(), 1);

  EXPECT_FALSE(entry->HasSection());
  EXPECT_TRUE(entry->SetReal(1.5));
  EXPECT_TRUE(entry->SetReal(1.5));  // never "unchanged": the write always goes out
  EXPECT_FALSE(entry->IsValid());
  EXPECT_TRUE(std::isnan(entry->GetReal()));
  entry->Invalidate();
  EXPECT_FALSE(entry->EqualsReal(1.5));
}

TEST(StateCacheProcesses, AnotherProcessSeesAndChangesTheValue) {
  auto entry = Entry();
  entry->SetReal(1.5);
  // The child opens its own entry after the fork and does not use the inherited one. Its exit
  // status tells which step failed: 1 for the value it read, 2 for a store wrongly reported as
  // changed.
  const int status = RunInChild([] {
    auto own = Entry();
    if (own->GetReal() != 1.5) return 1;
    if (own->SetReal(1.5)) return 2;  // unchanged: would not be sent
    own->SetString(u"CC");
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(entry->GetString(), u"CC");
}

TEST(StateCacheProcesses, ReadersNeverSeeHalfWrittenRecords) {
  auto entry = Entry(u"Torn");
  // The two texts have equal length and no letter in common, so a read that mixes old and new
  // bytes matches neither of them.
  const std::u16string a = u"AAAAAAAAAAAAAAA";
  const std::u16string b = u"BBBBBBBBBBBBBBB";
  entry->SetString(a);
  // A second section serves as the stop flag. It has to be shared memory, since an ordinary
  // variable would be copied by the fork and the writer would never see it change.
  auto stop = std::unique_ptr<vek::sys::SharedSection>(
      vek::sys::SharedSection::CreateOrOpen("torn-test-stop", 8));
  ASSERT_TRUE(stop);
  auto* stop_flag = static_cast<std::atomic<int>*>(stop->data());

  pid_t writer = fork();
  if (writer == 0) {
    auto own = Entry(u"Torn");
    // Stores b on even and a on odd rounds. The upper limit ends the writer even if the parent
    // goes away without raising the flag.
    for (long i = 0; stop_flag->load() == 0 && i < 50000000; ++i) own->SetString(i % 2 ? a : b);
    _exit(0);
  }
  ASSERT_GT(writer, 0);
  // The writer's first store is b: from then on the two overlap. A starved
  // reader reads on past the 300 ms until it has read enough, within a bound.
  const auto limit = Clock::now() + 30s;
  while (entry->GetString() != b && Clock::now() < limit) std::this_thread::yield();
  long mixed = 0, reads = 0;
  const auto least = Clock::now() + 300ms;
  while ((Clock::now() < least || reads <= 10000) && Clock::now() < limit) {
    for (int i = 0; i < 1000; ++i, ++reads) {
      bool valid = false;
      const std::u16string text = entry->GetString(&valid);
      // Only a read that claims to be valid can count as torn.
      if (valid && text != a && text != b) ++mixed;  // "no value" is a fair answer
    }
  }
  // Raised after the reading loop, so the writer is at work during the reads; the wait below then
  // collects it before the counts are checked.
  stop_flag->store(1);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_GT(reads, 10000);
  EXPECT_EQ(mixed, 0);
}

TEST(StateCacheProcesses, AWriterThatDiedInsideTheRecordDoesNotBlockOthers) {
  auto entry = Entry();
  entry->SetReal(1.5);
  // A child enters the record the way a writer does and dies there.
  const int status = RunInChild([] {
    auto raw = vek::sys::SharedSection::CreateOrOpen("GPIB0::1::INSTR::CH1::CurrentLimit", sizeof(CACHE_SECTION));
    if (!raw) return 1;
    auto* section = static_cast<CACHE_SECTION*>(raw->data());
    // Never unlocked: the process exits as the owner, and the parent's next store has to get past
    // that.
    if (pthread_mutex_lock(&section->turn) != 0) return 2;
    // Sets bit 0 and clears bit 1, leaving the other bits as they are: 4 becomes 5, and 6 becomes
    // 7 and then 5.
    section->sequence = (section->sequence | 1u) & ~2u;  // inside a record that holds a value
    std::memset(section->record, 0x5A, 12);  // half a record
    _exit(0);
  });
  ASSERT_EQ(status, 0);
  const auto start = Clock::now();
  // The read comes before the store on purpose: at this point the section still holds the half
  // record the child left.
  EXPECT_FALSE(entry->IsValid());  // not the torn bytes
  EXPECT_TRUE(entry->SetReal(2.5));
  EXPECT_EQ(entry->GetReal(), 2.5);
  // A generous bound that tells recovery from a wait without end; it does not measure speed.
  EXPECT_LT(Clock::now() - start, 5s);
}

// A store that cannot take the writers' turn (its holder is stopped) still
// reports a change, so the caller sends, and leaves no older value as valid.
TEST(StateCacheProcesses, AStoreBehindAStoppedTurnHolderLeavesNoOldValue) {
  auto entry = Entry();
  entry->SetReal(1.5);
  const pid_t holder = fork();
  if (holder == 0) {
    auto raw = vek::sys::SharedSection::CreateOrOpen("GPIB0::1::INSTR::CH1::CurrentLimit", sizeof(CACHE_SECTION));
    if (!raw) _exit(1);
    auto* section = static_cast<CACHE_SECTION*>(raw->data());
    if (pthread_mutex_lock(&section->turn) != 0) _exit(2);  // the writers' turn
    // A stopped process still exists and still owns the mutex, so here the lock is not freed by
    // its owner's death as in the test before.
    raise(SIGSTOP);
    _exit(0);
  }
  ASSERT_GT(holder, 0);
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child as well. After this the lock is certain to
  // be held when the store below starts.
  ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));

  // The results are gathered first and checked after the holder has been killed and collected, so
  // no stopped process outlives the test. SIGKILL works on a stopped process too.
  const bool changed = entry->SetReal(2.5);
  bool valid = false;
  const double held = entry->GetReal(&valid);
  kill(holder, SIGKILL);
  waitpid(holder, &status, 0);

  EXPECT_TRUE(changed);
  // Leaves open whether the entry has no value or the new one; only the old value shown as valid
  // would be wrong.
  EXPECT_FALSE(valid && held == 1.5);
  EXPECT_FALSE(entry->EqualsReal(1.5));
  EXPECT_TRUE(entry->SetReal(1.5));  // and the old value goes out again
}

// ---------------------------------------------------------------------------

std::unique_ptr<CTimeredStateCache> Timed(DWORD period = CTimeredStateCache::kDefaultPeriodMs,
                                          std::u16string_view attribute = u"StatCsum") {
  // Uses the same resource and channel as Entry(), so a plain and a timed entry of one attribute
  // share their value.
  return std::make_unique<CTimeredStateCache>(attribute, kResource, u"CH1", false, period);
}

TEST(TimedStateCache, ValueExpiresAboutAPeriodAfterTheStore) {
  auto entry = Timed();
  EXPECT_EQ(entry->Period(), 100u);
  // Taken before the store, so the time measured up to the expiry cannot come out shorter than the
  // period itself.
  const auto stored = Clock::now();
  entry->SetInt(5);
  ASSERT_TRUE(WaitUntil([&] { return !entry->IsValid(); }));
  EXPECT_GE(Clock::now() - stored, 100ms);
  EXPECT_FALSE(WaitUntil([&] { return entry->ExpiryPending(); }, 0ms));
  // The next store starts a new period.
  entry->SetInt(6);
  EXPECT_TRUE(entry->ExpiryPending());
  EXPECT_EQ(entry->GetInt(), 6);
  ASSERT_TRUE(WaitUntil([&] { return !entry->IsValid(); }));
}

TEST(TimedStateCache, StoresDuringAPendingExpiryDoNotExtendIt) {
  // The first store sets the end at about 1000 ms. If the second one, at 600 ms, started the
  // period again, the value would last until about 1600 ms and miss the 900 ms bound below.
  auto entry = Timed(1000);
  entry->SetInt(1);
  std::this_thread::sleep_for(600ms);
  const auto second = Clock::now();
  entry->SetInt(2);
  ASSERT_TRUE(WaitUntil([&] { return !entry->IsValid(); }));
  // Counted from the first store: about 400 ms after the second, not 1000.
  EXPECT_LT(Clock::now() - second, 900ms);
}

TEST(TimedStateCache, UnchangedStoreStillStartsTheExpiry) {
  auto plain = Entry(u"StatCsum");
  plain->SetInt(7);  // stored elsewhere, with no expiry of its own
  auto entry = Timed();
  // The value is equal, so no change is reported, but the expiry has to start all the same: the
  // plain entry that stored the 7 would keep it for good.
  EXPECT_FALSE(entry->SetInt(7));
  EXPECT_TRUE(entry->ExpiryPending());
  ASSERT_TRUE(WaitUntil([&] { return !plain->IsValid(); }));  // cleared for every sharer
}

TEST(TimedStateCache, LockHoldsOffTheExpiry) {
  auto entry = Timed(50);
  entry->Lock();
  entry->SetInt(3);
  // Four times the 50 ms period, so the expiry is well overdue when the value is read under the
  // lock.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(entry->GetInt(), 3);  // the expiry waits for the lock
  entry->Unlock();
  ASSERT_TRUE(WaitUntil([&] { return !entry->IsValid(); }));
}

TEST(TimedStateCache, DestructionJoinsThePendingExpiryAndClearsTheValue) {
  // Opened first and kept to the end, so the section outlives the timed entry. Otherwise the value
  // would be gone simply because the section was.
  auto observer = Entry(u"StatQues");
  auto entry = Timed(60000, u"StatQues");
  entry->SetInt(9);
  ASSERT_TRUE(entry->ExpiryPending());
  const auto start = Clock::now();
  entry.reset();
  EXPECT_LT(Clock::now() - start, 1000ms);  // woken, not waited out
  EXPECT_FALSE(observer->IsValid());        // no value left that would never expire
}

TEST(TimedStateCache, ManyBurstsFromSeveralThreads) {
  auto entry = Timed(5);
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      // Each thread stores 200 times and pauses briefly on every twentieth round, which gives the
      // 5 ms expiry chances to run between bursts. Whatever the interleaving, the last value
      // stored must still expire.
      for (int i = 0; i < 200; ++i) {
        entry->Lock();
        entry->SetInt(i);
        entry->GetInt();
        entry->Unlock();
        if (i % 20 == 0) std::this_thread::sleep_for(1ms);
      }
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(WaitUntil([&] { return !entry->IsValid(); }));
}

// ---------------------------------------------------------------------------

TEST(StateCacheList, FindIgnoresCaseAndInvalidateAllClearsEveryEntry) {
  CMyStateCacheList list;
  // release() gives up the unique_ptr's hold, so the test does not delete the entries it adds. The
  // order of adding fixes the indexes used below: CurrentLimit is 1 and the timed Sts is 3.
  for (const char16_t* name : {u"Function", u"CurrentLimit", u"OCP"}) ASSERT_TRUE(list.Add(Entry(name).release()));
  ASSERT_TRUE(list.Add(Timed(100, u"Sts").release()));

  EXPECT_EQ(list.Find(u"currentlimit"), list.GetAt(1));
  EXPECT_EQ(list.Find(u"STS"), list.GetAt(3));
  EXPECT_EQ(list.Find(u"Missing"), nullptr);

  list.Find(u"Function")->SetString(u"CC");
  list.Find(u"CurrentLimit")->SetReal(1.5);
  list.Find(u"Sts")->SetInt(4);
  list.InvalidateAll();
  // Covers the timed entry and OCP too, which never held a value: clearing an empty entry leaves
  // it empty.
  for (CStateCache* entry : list) EXPECT_FALSE(entry->IsValid()) << entry->SectionName();
}

}  // namespace
