#pragma once
// A virtual load on a loopback port and the VISA library registered in the
// test's own state directory, as the setup-memory tool meets them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cobbet/StoreMem.h"
#include "com/activation.h"
#include "com/bstr.h"
#include "vekload/virtual_load.h"
#include "visa/visacom.h"
#include "visa_fixture.h"

namespace vek::test {

class CobbetLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CallModuleEntry("DllRegisterServer"), S_OK);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(vek::com::CreateInstance(kVisaGlobalRMProgId, &rm_, CLSCTX_ALL), S_OK);
    load_.StartTcp();
    resource_ = vek::com::Utf8ToUtf16(load_.TcpResource());
  }
  void TearDown() override {
    rm_.Reset();
    CoUninitialize();
  }

  // The commands the load received, without the ones of opening
  // ("*IDN?" and the polls that empty the error queue).
  std::vector<std::string> CommandsAfterOpen() const {
    std::vector<std::string> all = load_.Transcript();
    std::size_t start = 0;
    while (start < all.size() && (all[start] == "*IDN?" || all[start] == "SYST:ERR?")) ++start;
    return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
  }

  // True when the session holds no lock.
  static bool HoldsNoLock(IMessage* session) {
    AccessMode state = EXCLUSIVE_LOCK;
    return session && session->get_LockState(&state) == S_OK && state == NO_LOCK;
  }

  // True when another session can take the resource's lock at once (the
  // load serves one connection at a time: only once the link is gone).
  bool LockIsFree() {
    vek::com::ComPtr<IVisaSession> other;
    vek::com::Bstr name = vek::com::Bstr::FromUtf8(load_.TcpResource());
    vek::com::Bstr options(u"");
    HRESULT hr = rm_->Open(name, NO_LOCK, 2000, options, other.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
      ADD_FAILURE() << "open " << std::hex << hr;
      return false;
    }
    vek::com::Bstr key;
    hr = other->LockRsrc(EXCLUSIVE_LOCK, 0, nullptr, key.GetAddressOf());
    const bool free = hr == S_OK;
    if (!free) ADD_FAILURE() << "lock " << std::hex << hr;
    if (free) other->UnlockRsrc();
    return free;
  }

  vek::vekload::VirtualLoad load_;
  vek::com::ComPtr<IResourceManager> rm_;
  std::u16string resource_;
};

// Runs `action` on the load's thread the first time the load receives
// `line`, after it has carried the line out and before it answers it.
inline void OnLine(vek::vekload::VirtualLoad& load, std::string line, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  load.SetMonitor(
      [line = std::move(line), action = std::move(action), done](const std::string& in, const std::string&) {
        if (*done || in != line) return;
        *done = true;
        action();
      });
}

// Holds the load at a line (a command without reply, so no read waits for
// it) until Release: what a transfer does there can be looked at while it
// is in the middle. Released at the latest after 2 s, before any read of
// the transfer runs into its time-out.
class CLoadGate {
 public:
  void HoldAt(vek::vekload::VirtualLoad& load, std::string line) {
    OnLine(load, std::move(line), [this] {
      std::unique_lock lock(m_Mutex);
      m_Reached = true;
      m_Changed.notify_all();
      m_Changed.wait_for(lock, std::chrono::seconds(2), [&] { return m_Released; });
    });
  }
  bool Reached() {
    std::lock_guard lock(m_Mutex);
    return m_Reached;
  }
  void Release() {
    std::lock_guard lock(m_Mutex);
    m_Released = true;
    m_Changed.notify_all();
  }
  ~CLoadGate() { Release(); }

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_Reached = false;
  bool m_Released = false;
};

// A record whose every value tells its memory apart, with at most 4
// decimals so that it comes back from the instrument unchanged.
inline vek::cobbet::STOREMEM DistinctMemory(int i) {
  vek::cobbet::STOREMEM m;
  const float base = static_cast<float>(i);
  m.Memo = u"Memory " + vek::com::Utf8ToUtf16(std::to_string(i));
  m.Mode = i % 2 ? u"CR" : u"CV";
  m.Crange = i % 3 ? u"LOW" : u"MED";
  m.Vrange = u"LOW";
  m.Curr = base + 0.5f;
  m.CurrProtect = base + 1.25f;
  m.CurrProtectAction = u"LIM";
  m.Pow = base * 2.0f;
  m.PowProtect = base * 2.0f + 0.125f;
  m.Volt = base / 4.0f;
  m.VoltProtect = base / 8.0f;
  m.Cond = base / 16.0f;
  m.SoftStartTime = 0.0625f;
  m.CountTime = i % 2;
  m.Response = i % 8;
  m.SlewRate = 1.5f;
  m.PulseFreq = base * 10.0f;
  m.PulseDuty = 50.0f;
  m.InputTime = base * 3.0f;
  int k = 0;
  for (vek::cobbet::STOREPRESET* p : {&m.A, &m.B, &m.C}) {
    for (float* v : {&p->Curr_H, &p->Curr_M, &p->Curr_L, &p->Pow_H, &p->Pow_M, &p->Pow_L,
                     &p->Cond_H, &p->Cond_M, &p->Cond_L, &p->Volt_H, &p->Volt_M, &p->Volt_L})
      *v = base + static_cast<float>(++k) * 0.25f;
  }
  return m;
}

// Every record of the set made DistinctMemory of its number.
inline void FillDistinctMemories(vek::cobbet::CStoreMemContainer& memories) {
  for (int i = 0; i < memories.GetCount(); ++i) *memories.GetAt(i) = DistinctMemory(i);
}

inline bool SameMemory(const vek::cobbet::STOREMEM& a, const vek::cobbet::STOREMEM& b) {
  auto same = [](const vek::cobbet::STOREPRESET& x, const vek::cobbet::STOREPRESET& y) {
    return x.Curr_H == y.Curr_H && x.Curr_M == y.Curr_M && x.Curr_L == y.Curr_L &&
           x.Pow_H == y.Pow_H && x.Pow_M == y.Pow_M && x.Pow_L == y.Pow_L && x.Cond_H == y.Cond_H &&
           x.Cond_M == y.Cond_M && x.Cond_L == y.Cond_L && x.Volt_H == y.Volt_H &&
           x.Volt_M == y.Volt_M && x.Volt_L == y.Volt_L;
  };
  return a.Memo == b.Memo && a.Mode == b.Mode && a.Crange == b.Crange && a.Vrange == b.Vrange &&
         a.Curr == b.Curr && a.CurrProtect == b.CurrProtect &&
         a.CurrProtectAction == b.CurrProtectAction && a.Pow == b.Pow &&
         a.PowProtect == b.PowProtect && a.PowProtectAction == b.PowProtectAction &&
         a.Volt == b.Volt && a.VoltProtect == b.VoltProtect && a.Cond == b.Cond &&
         a.SoftStartTime == b.SoftStartTime && a.CountTime == b.CountTime &&
         a.Response == b.Response && a.SlewRate == b.SlewRate && a.PulseFreq == b.PulseFreq &&
         a.PulseDuty == b.PulseDuty && a.InputTime == b.InputTime && same(a.A, b.A) &&
         same(a.B, b.B) && same(a.C, b.C);
}

}  // namespace vek::test
