/*
 * Puts the registry under use by several processes and threads at once and checks that no write is
 * lost, that handles work across fork, and that changes made elsewhere are seen at once. Forked
 * children do the competing work and return small status codes, since EXPECT failures inside them
 * wouldn't reach the parent's test result; the parent waits for them and then inspects the
 * registry itself. Two tests also let a child end in different ways and look for shared-memory
 * objects it left behind.
 */
#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "registry_fixture.h"
#include "support/child_process.h"
#include "sys/state.h"

namespace vek::test {
namespace {

using Concurrency = RegistryTest;

// Writer 3 and index 50 give P3-50, so no two writers share a name and each write can be looked
// for later. Copying char by char into UTF-16 is right only because the text is ASCII.
std::u16string Name(int writer, int index) {
  const std::string text = "P" + std::to_string(writer) + "-" + std::to_string(index);
  return std::u16string(text.begin(), text.end());
}

TEST_F(Concurrency, EightProcessesWritingAtOnceLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kWrites = 500;
  Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Stress");  // the parent's connection exists too
  // Children wait on this until all have been forked, so that their writes overlap instead of
  // running one after another.
  ProcessSignal start;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    children.push_back(ForkChild([&, p] {
      // 200 lies above the cap of 100 used below, so a failed start can't be taken for a count of
      // failed writes.
      if (!start.Wait()) return 200;
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        Key key;
        if (Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\Stress", &key) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        // The index stays below 1000, so the number is unique too: writer 3 at index 50 stores
        // 3050. A value that ended up under another writer's name would show.
        failures += SetDword(key.get(), Name(p, i).c_str(), static_cast<DWORD>(p * 1000 + i)) !=
                    ERROR_SUCCESS;
        // True for 0, 50 and so on up to 450, which makes 10 sub-keys per process.
        if (i % 50 == 0) {  // key creation competes too
          Key sub;
          failures += RegCreateKeyExW(key.get(), Name(p, i).c_str(), 0, nullptr, 0,
                                      KEY_ALL_ACCESS, nullptr, sub.out(), nullptr) != ERROR_SUCCESS;
        }
      }
      // An exit status keeps only 8 bits, so an uncapped count of 256 failures would look like
      // success.
      return failures > 100 ? 100 : failures;
    }, 120));
  }
  start.Raise(kProcesses);
  for (pid_t child : children) EXPECT_EQ(WaitChild(child, std::chrono::seconds(120)), 0);

  Key key;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\Stress", &key), ERROR_SUCCESS);
  int missing = 0;
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kWrites; ++i) {
      auto value = Read(key.get(), Name(p, i).c_str());
      const DWORD expected = static_cast<DWORD>(p * 1000 + i);
      // Compares the stored bytes with the DWORD as it lies in memory, so a torn or foreign value
      // counts as missing just like an absent one.
      missing += !value || value->bytes != Bytes(reinterpret_cast<const BYTE*>(&expected),
                                                 reinterpret_cast<const BYTE*>(&expected) + 4);
    }
  }
  EXPECT_EQ(missing, 0);
  // The loop above finds lost values; these totals also catch extra ones: 8 * 500 = 4000 values
  // and 8 * 10 = 80 sub-keys.
  EXPECT_EQ(ValueNames(key.get()).size(), static_cast<std::size_t>(kProcesses * kWrites));
  EXPECT_EQ(SubkeyNames(key.get()).size(), static_cast<std::size_t>(kProcesses * kWrites / 50));
}

TEST_F(Concurrency, ThreadsShareOneConnection) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 150;
  Key shared = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Threads");
  std::vector<std::thread> threads;
  // Each thread adds to its own slot, so no lock is needed; the slots are read only after the
  // joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        failures[t] += SetDword(shared.get(), Name(t, i).c_str(), static_cast<DWORD>(i)) !=
                       ERROR_SUCCESS;
        // Besides the shared handle, each round opens its own through a path in other case, which
        // must lead to the same key and show the value just written.
        Key own;
        failures[t] += Open(HKEY_CURRENT_USER, u"SOFTWARE\\QUELMOR\\THREADS", &own) != ERROR_SUCCESS;
        failures[t] += !Read(own.get(), Name(t, i).c_str()).has_value();
        char16_t name[64];
        DWORD size = 64;
        // Index 0 always exists here, because this thread has already written a value and nobody
        // deletes any.
        failures[t] += RegEnumValueW(own.get(), 0, name, &size, nullptr, nullptr, nullptr,
                                     nullptr) != ERROR_SUCCESS;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(ValueNames(shared.get()).size(), static_cast<std::size_t>(kThreads * kRounds));
}

// The POSIX shared-memory objects of this test's state directory.
std::vector<std::string> SharedObjectsOfState() {
  std::vector<std::string> found;
  // The token limits the search to this state directory, so objects of other programs or of tests
  // running alongside aren't counted.
  const std::string prefix = "vek-" + sys::NamespaceToken() + "-";
  if (DIR* dir = opendir("/dev/shm")) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    closedir(dir);
  }
  return found;
}

// The registry keeps nothing in shared memory: a process that wrote to it
// leaves none behind, whether it ended normally or not.
TEST_F(Concurrency, AProcessThatEndsLeavesNoSharedMemoryBehind) {
  pid_t child = ForkChild([] {
    Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Counted");
    if (!key || SetDword(key.get(), u"Value", 1) != ERROR_SUCCESS) return 1;
    // std::exit doesn't destroy local objects, so the handle has to be closed by hand first.
    key.reset();
    std::exit(0);  // the normal end, with the process's exit handlers
  });
  ASSERT_EQ(WaitChild(child), 0);
  EXPECT_EQ(SharedObjectsOfState(), std::vector<std::string>{});
}

TEST_F(Concurrency, AProcessThatDiedLeavesNoSharedMemoryBehind) {
  // Returns the child's body for one kind of death. The flag is captured by value because the
  // parameter is gone by the time the child runs.
  const auto write_and_end = [](bool killed) {
    return [killed] {
      Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\Counted");
      if (!key || SetDword(key.get(), u"Value", 1) != ERROR_SUCCESS) return 1;
      // SIGKILL can't be caught, so the process dies with the key open and without running any
      // cleanup.
      if (killed) raise(SIGKILL);
      return 0;  // ForkChild ends with _exit: no exit handlers
    };
  };
  // WaitChild reports death by a signal as 128 plus its number, so SIGKILL gives 128 + 9 = 137.
  const struct {
    const char* what;
    bool killed;
    int status;
  } deaths[] = {{"killed", true, 128 + SIGKILL}, {"_exit", false, 0}};
  for (const auto& death : deaths) {
    SCOPED_TRACE(death.what);
    ASSERT_EQ(WaitChild(ForkChild(write_and_end(death.killed))), death.status);
    EXPECT_EQ(SharedObjectsOfState(), std::vector<std::string>{});
  }
}

TEST_F(Concurrency, ForkedChildUsesItsOwnConnection) {
  Key key = Create(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek");
  ASSERT_EQ(SetDword(key.get(), u"Before", 1), ERROR_SUCCESS);
  pid_t child = ForkChild([&] {
    // The inherited handle keeps working in the child.
    if (!Read(key.get(), u"Before").has_value()) return 1;
    // Each failing step has its own status, so the parent's assertion tells which one it was.
    if (SetDword(key.get(), u"FromChild", 2) != ERROR_SUCCESS) return 2;
    Key own;
    if (Open(HKEY_CURRENT_USER, u"Software\\Quelmor\\QuelmorVek", &own) != ERROR_SUCCESS) return 3;
    return Read(own.get(), u"FromChild").has_value() ? 0 : 4;
  });
  ASSERT_EQ(WaitChild(child), 0);
  // The parent's handle must see the child's write and still accept its own, so the child's use
  // and exit must not disturb the parent's connection.
  EXPECT_TRUE(Read(key.get(), u"FromChild").has_value());
  EXPECT_EQ(SetDword(key.get(), u"After", 3), ERROR_SUCCESS);
  EXPECT_EQ(ValueNames(key.get()),
            (std::vector<std::u16string>{u"Before", u"FromChild", u"After"}));
}

// Reads are remembered in the process while the registry stays unchanged;
// a change made by another process is seen by the very next read: values
// changed, added and removed, and a key removed and made anew under its path.
TEST_F(Concurrency, ReadsSeeAnotherProcessesChangeAtOnce) {
  const char16_t* path = u"Software\\Quelmor\\QuelmorVek\\Cached";
  Key key = Create(HKEY_CURRENT_USER, path);
  ASSERT_EQ(SetDword(key.get(), u"Changed", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key.get(), u"Removed", 2), ERROR_SUCCESS);
  // Opens the key anew for each read, so the lookup of the path is tested as well as the read
  // through the long-lived handle.
  const auto read_through_path = [&](const char16_t* name) -> std::optional<Value> {
    Key opened;
    if (Open(HKEY_CURRENT_USER, path, &opened, KEY_READ) != ERROR_SUCCESS) return std::nullopt;
    return Read(opened.get(), name);
  };
  // The first function changes the registry in a forked child and returns 0 on success; the second
  // checks the result in the parent. The order matters: the second step deletes the key behind the
  // parent's handle, which is of no use afterwards.
  struct Step {
    const char* what;
    std::function<int()> child;
    std::function<void()> check;
  } steps[] = {
      {"changed, added, removed",
       [&] {
         Key own;
         if (Open(HKEY_CURRENT_USER, path, &own) != ERROR_SUCCESS) return 1;
         if (SetDword(own.get(), u"Changed", 10) != ERROR_SUCCESS || SetDword(own.get(), u"Added", 11) != ERROR_SUCCESS)
           return 2;
         return RegDeleteValueW(own.get(), u"Removed") == ERROR_SUCCESS ? 0 : 3;
       },
       [&] {
         EXPECT_EQ(Read(key.get(), u"Changed"), read_through_path(u"Changed"));
         // Stops this check before the next line reaches into a value that isn't there.
         ASSERT_TRUE(Read(key.get(), u"Changed"));
         EXPECT_EQ(Read(key.get(), u"Changed")->bytes[0], 10);
         EXPECT_TRUE(Read(key.get(), u"Added"));
         EXPECT_FALSE(read_through_path(u"Removed"));
       }},
      {"key removed and made anew",
       [&] {
         if (RegDeleteTreeW(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return 1;
         Key again;
         if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, again.out(), nullptr) !=
             ERROR_SUCCESS)
           return 2;
         return SetDword(again.get(), u"Fresh", 20) == ERROR_SUCCESS ? 0 : 3;
       },
       [&] {
         // The old handle belongs to the deleted key and not to its path, so it must report
         // ERROR_KEY_DELETED even though a new key now has the same name.
         LONG error = ERROR_SUCCESS;
         EXPECT_FALSE(Read(key.get(), u"Changed", &error));
         EXPECT_EQ(error, ERROR_KEY_DELETED);
         EXPECT_FALSE(read_through_path(u"Changed"));
         EXPECT_TRUE(read_through_path(u"Fresh"));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Read everything first, so that what is checked could come from memory.
    for (const char16_t* name : {u"Changed", u"Added", u"Removed", u"Fresh"}) {
      Read(key.get(), name);
      read_through_path(name);
    }
    ASSERT_EQ(WaitChild(ForkChild(step.child)), 0);
    step.check();
  }
}

}  // namespace
}  // namespace vek::test
