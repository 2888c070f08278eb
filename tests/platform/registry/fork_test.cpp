// A forked child's registry is its own: what it writes after its parent has
// ended and another SQLite user has opened and closed the file reaches new
// processes, and what they write reaches it.
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "registry_fixture.h"
#include "sys/state.h"
#include "testsupport/child_process.h"

namespace vek::test {
namespace {

using ForkedRegistry = RegistryTest;

constexpr const char16_t* kKey = u"Software\\Vek\\Fork";

// A one-byte result between processes that are not parent and child.
class ResultPipe {
 public:
  ResultPipe() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~ResultPipe() {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  void Send(int code) {
    const char byte = static_cast<char>(code);
    if (write(fds_[1], &byte, 1) != 1) return;
  }
  // -1 on time-out or when every writer closed without sending.
  int Receive() {
    close(fds_[1]);
    fds_[1] = -1;
    char byte = 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds_[0], &set);
    timeval limit{60, 0};
    if (select(fds_[0] + 1, &set, nullptr, nullptr, &limit) != 1 || read(fds_[0], &byte, 1) != 1) return -1;
    return byte;
  }

 private:
  int fds_[2];
};

std::optional<DWORD> ReadDword(const char16_t* name) {
  Key key;
  if (Open(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) return std::nullopt;
  auto value = Read(key.get(), name);
  if (!value || value->bytes.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  std::memcpy(&number, value->bytes.data(), sizeof number);
  return number;
}

LONG WriteDword(const char16_t* name, DWORD number) {
  Key key;
  if (LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, key.out(), nullptr);
      rc != ERROR_SUCCESS)
    return rc;
  return SetDword(key.get(), name, number);
}

// This process touches no database itself, so every process it forks starts
// without SQLite state.
TEST_F(ForkedRegistry, ChildWritesAfterItsParentEndedReachNewProcessesAndBack) {
  const std::filesystem::path hive = vek::sys::RegistryHivePath("HKCU");
  ProcessSignal parent_done, write_now, read_now;
  ResultPipe wrote, verdict;

  // The parent: uses the registry, forks the child, ends.
  const pid_t parent = ForkChild([&] {
    if (WriteDword(u"FromParent", 1) != ERROR_SUCCESS) return 1;
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
      alarm(60);
      if (!write_now.Wait()) _exit(0);
      wrote.Send(static_cast<int>(WriteDword(u"FromChild", 42)));
      if (!read_now.Wait()) _exit(0);
      const auto fresh = ReadDword(u"FromNew");
      verdict.Send(fresh == DWORD{7} ? 0 : fresh ? 2 : 1);
      _exit(0);
    }
    return 0;
  });
  ASSERT_EQ(WaitChild(parent), 0);

  // Another SQLite user opens and closes the file: the last connection, it
  // checkpoints the log and removes it when no one else holds the database.
  const pid_t other = ForkChild([&] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(hive.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    const bool read = sqlite3_exec(db, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr) == SQLITE_OK;
    return sqlite3_close(db) == SQLITE_OK && read ? 0 : 2;
  });
  ASSERT_EQ(WaitChild(other), 0);

  write_now.Raise();
  ASSERT_EQ(wrote.Receive(), ERROR_SUCCESS);

  // A new process sees the child's value, and writes one of its own.
  const pid_t fresh = ForkChild([] {
    const auto seen = ReadDword(u"FromChild");
    if (WriteDword(u"FromNew", 7) != ERROR_SUCCESS) return 3;
    return seen == DWORD{42} ? 0 : seen ? 2 : 1;
  });
  EXPECT_EQ(WaitChild(fresh), 0) << "1: the child's value is missing";

  read_now.Raise();
  EXPECT_EQ(verdict.Receive(), 0) << "1: the new process's value is missing in the child";
}

}  // namespace
}  // namespace vek::test
