// The exclusive lock between processes. The other process is forked before
// this one starts any thread; it reaches the library through the module's
// class object (the registry is left to this process).
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "visa_fixture.h"

namespace vek::test {
namespace {

using vek::com::Bstr;
using vek::com::ComPtr;
using Clock = std::chrono::steady_clock;

bool WaitByte(int fd, char expected, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) != 1) return false;
  char c = 0;
  return ::read(fd, &c, 1) == 1 && c == expected;
}

// In the child: open `resource` with an exclusive lock, report 'L', wait for
// a byte from the parent, close (unlocking) and exit. Exit codes tell failures.
// With `helper_wait` the child first forks a helper that never touches VISA and
// lives until that pipe closes.
[[noreturn]] void HoldLockInChild(const std::string& resource, int to_parent, int from_parent,
                                  int helper_wait = -1) {
  if (CoInitializeEx(nullptr, COINIT_MULTITHREADED) < 0) _exit(10);
  void* module = dlopen(VisaModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) _exit(11);
  auto get = reinterpret_cast<PfnDllGetClassObject>(dlsym(module, "DllGetClassObject"));
  ComPtr<IClassFactory> factory;
  if (!get || get(CLSID_VisaGlobalRM, IClassFactory::kIid, reinterpret_cast<void**>(factory.GetAddressOf())) != S_OK)
    _exit(12);
  ComPtr<IResourceManager> rm;
  if (factory->CreateInstance(nullptr, IResourceManager::kIid, reinterpret_cast<void**>(rm.GetAddressOf())) != S_OK)
    _exit(13);
  ComPtr<IVisaSession> session;
  if (rm->Open(Bstr::FromUtf8(resource), EXCLUSIVE_LOCK, 2000, Bstr(u""), session.GetAddressOf()) != S_OK)
    _exit(14);
  if (helper_wait >= 0) {
    const pid_t helper = ::fork();
    if (helper < 0) _exit(17);
    if (helper == 0) {
      pollfd p{helper_wait, POLLIN, 0};
      ::poll(&p, 1, 60000);
      _exit(0);
    }
  }
  if (::write(to_parent, "L", 1) != 1) _exit(15);
  WaitByte(from_parent, 'U', 10000);
  _exit(session->Close() == S_OK ? 0 : 16);
}

class VisaProcessLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CallModuleEntry("DllRegisterServer"), S_OK);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    resource_ = std::string("ASRL") + ::ptsname(master_) + "::INSTR";
    ASSERT_EQ(::pipe2(to_parent_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(to_child_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(to_helper_, O_CLOEXEC), 0);
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      ::close(to_helper_[1]);  // the helper ends when the test closes its end
      HoldLockInChild(resource_, to_parent_[1], to_child_[0], with_helper_ ? to_helper_[0] : -1);
    }
    ::close(to_helper_[0]);  // so the write end reports when the helper is gone
    to_helper_[0] = -1;
    ASSERT_TRUE(WaitByte(to_parent_[0], 'L', 10000)) << "the other process did not lock";
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm_), S_OK);
  }
  void TearDown() override {
    rm_.Reset();
    CoUninitialize();
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, to_parent_[0], to_parent_[1], to_child_[0], to_child_[1], to_helper_[0], to_helper_[1]})
      if (fd >= 0) ::close(fd);
  }

  int ChildExitCode() {
    int status = 0;
    if (::waitpid(child_, &status, 0) != child_) return -1;
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  int master_ = -1;
  int to_parent_[2] = {-1, -1};
  int to_child_[2] = {-1, -1};
  int to_helper_[2] = {-1, -1};
  bool with_helper_ = false;
  pid_t child_ = -1;
  std::string resource_;
  ComPtr<IResourceManager> rm_;
};

TEST_F(VisaProcessLock, WaitsAtMostItsTimeOutThenGetsTheLockWhenReleased) {
  ComPtr<IVisaSession> session, exclusive;
  EXPECT_EQ(rm_->Open(Bstr::FromUtf8(resource_), EXCLUSIVE_LOCK, 100, Bstr(u""), exclusive.GetAddressOf()),
            E_VISA_RSRC_LOCKED);
  ASSERT_EQ(rm_->Open(Bstr::FromUtf8(resource_), NO_LOCK, 2000, Bstr(u""), session.GetAddressOf()), S_OK);

  Bstr key;
  auto t0 = Clock::now();
  EXPECT_EQ(session->LockRsrc(EXCLUSIVE_LOCK, 200, Bstr(u""), key.GetAddressOf()), E_VISA_TMO);
  auto waited = Clock::now() - t0;
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  LONG count = 0;
  EXPECT_EQ(session.As<IMessage>()->WriteString(Bstr(u"*IDN?\n"), &count), E_VISA_RSRC_LOCKED);

  ASSERT_EQ(::write(to_child_[1], "U", 1), 1);
  t0 = Clock::now();
  EXPECT_EQ(session->LockRsrc(EXCLUSIVE_LOCK, 5000, Bstr(u""), key.GetAddressOf()), S_OK);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(3000));
  EXPECT_EQ(ChildExitCode(), 0);
  EXPECT_EQ(session.As<IMessage>()->WriteString(Bstr(u"*IDN?\n"), &count), S_OK);
}

TEST_F(VisaProcessLock, LockOfAKilledProcessIsReleased) {
  ::kill(child_, SIGKILL);
  EXPECT_EQ(ChildExitCode(), -2);
  ComPtr<IVisaSession> session;
  ASSERT_EQ(rm_->Open(Bstr::FromUtf8(resource_), NO_LOCK, 2000, Bstr(u""), session.GetAddressOf()), S_OK);
  LONG count = 0;
  EXPECT_EQ(session.As<IMessage>()->WriteString(Bstr(u"*IDN?\n"), &count), S_OK);
  Bstr key;
  EXPECT_EQ(session->LockRsrc(EXCLUSIVE_LOCK, 0, Bstr(u""), key.GetAddressOf()), S_OK);
}

class VisaProcessLockWithHelper : public VisaProcessLock {
 protected:
  VisaProcessLockWithHelper() { with_helper_ = true; }
};

// A killed holder's lock is free at once, though a child it forked (which
// never touches VISA) still lives with copies of its descriptors and mappings.
TEST_F(VisaProcessLockWithHelper, LockOfAKilledProcessIsFreeWhileItsChildLives) {
  ::kill(child_, SIGKILL);
  EXPECT_EQ(ChildExitCode(), -2);
  ComPtr<IVisaSession> session;
  EXPECT_EQ(rm_->Open(Bstr::FromUtf8(resource_), EXCLUSIVE_LOCK, 0, Bstr(u""), session.GetAddressOf()), S_OK);
  // The helper was still there: its end of the pipe is open.
  pollfd p{to_helper_[1], POLLOUT, 0};
  ASSERT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_EQ(p.revents & POLLERR, 0);
}

}  // namespace
}  // namespace vek::test
