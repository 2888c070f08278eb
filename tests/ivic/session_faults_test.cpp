// Session creation when the IVI-C session library fails: the half-made
// session is torn down (the driver closed, nothing left behind) and the
// library's status is returned and recorded. The test process interposes the
// two session-library calls creation depends on.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "ivi/ivisession.h"
#include "support/ivic_fixture.h"

namespace {

std::atomic<ViStatus> g_newFails{VI_SUCCESS};
std::atomic<ViStatus> g_setDataFails{VI_SUCCESS};

template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ViStatus IviSession_New(ViSession* session) {
  if (ViStatus forced = g_newFails.load(); forced != VI_SUCCESS) return forced;
  static auto real = Next<ViStatus (*)(ViSession*)>("IviSession_New");
  return real(session);
}

extern "C" ViStatus IviSession_SetDataPtr(ViSession session, ViAddr dataPtr) {
  if (ViStatus forced = g_setDataFails.load(); forced != VI_SUCCESS) return forced;
  static auto real = Next<ViStatus (*)(ViSession, ViAddr)>("IviSession_SetDataPtr");
  return real(session, dataPtr);
}

namespace {
using namespace vek::test;
using ::testing::Contains;
using ::testing::ElementsAre;

class SessionFaultTest : public IvicTest {
 protected:
  void TearDown() override {
    g_newFails = VI_SUCCESS;
    g_setDataFails = VI_SUCCESS;
    IvicTest::TearDown();
  }
};

TEST_F(SessionFaultTest, FailedSessionLibraryStepsTearTheHalfMadeSessionDown) {
  struct Case {
    const char* step;
    std::atomic<ViStatus>* fault;
    ViStatus status;
  };
  const Case cases[] = {
      {"IviSession_New", &g_newFails, IVI_ERROR_OUT_OF_MEMORY},
      {"IviSession_SetDataPtr", &g_setDataFails, VI_ERROR_INV_OBJECT},
  };
  instrument_ = std::make_unique<VirtualInstrument>();
  std::string resource = Resource();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    *c.fault = c.status;
    ViSession handle = 777;
    EXPECT_EQ(quvek_init(resource.data(), VI_TRUE, VI_FALSE, &handle), c.status);
    EXPECT_EQ(handle, 777u) << "no handle for a session that does not exist";
    EXPECT_EQ(LastError(0).code, c.status);
    *c.fault = VI_SUCCESS;

    // The driver that was initialised for it has been closed again: the
    // load saw its connection go, and a new session opens normally.
    ViSession next = 0;
    ASSERT_EQ(quvek_init(resource.data(), VI_TRUE, VI_FALSE, &next), VI_SUCCESS);
    EXPECT_EQ(quvek_close(next), VI_SUCCESS);
  }
}

}  // namespace
