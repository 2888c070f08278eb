// The IVI-C session library: handles, data pointers and the last error per
// session, with the error of handle 0 kept per thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "ivi/ivisession.h"

namespace {

// Exercises the C session functions through plain handles: creation and disposal, one data pointer
// and one last error per handle, and the separate error kept for handle 0. Session creates a
// handle and disposes it at the end of its scope, so tests that need a dead handle call
// IviSession_New and IviSession_Dispose themselves. Description reads an error in full, and a full
// read clears it, so the order of reads within a test matters.
struct Session {
  Session() { EXPECT_EQ(IviSession_New(&handle), VI_SUCCESS); }
  ~Session() { IviSession_Dispose(handle); }
  ViSession handle = 0;
};

// A second call for the same handle returns an empty text and the code VI_SUCCESS. The buffer must
// hold the whole text with its terminator, as a cut text makes IviSession_GetError return the
// needed size instead of VI_SUCCESS.
std::string Description(ViSession session, ViStatus* code = nullptr) {
  char buffer[256];
  ViStatus ignored = 0;
  EXPECT_EQ(IviSession_GetError(session, sizeof buffer, code ? code : &ignored, buffer), VI_SUCCESS);
  return buffer;
}

TEST(IviSession, HandlesArePositiveAndNotReusedAfterDisposal) {
  ViSession first = 0, second = 0;
  ASSERT_EQ(IviSession_New(&first), VI_SUCCESS);
  ASSERT_EQ(IviSession_Dispose(first), VI_SUCCESS);
  ASSERT_EQ(IviSession_New(&second), VI_SUCCESS);
  // ViSession is unsigned; the cast makes a handle with the top bit set show up as negative.
  EXPECT_GT(static_cast<ViInt32>(first), 0);
  EXPECT_GT(static_cast<ViInt32>(second), 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(IviSession_Dispose(second), VI_SUCCESS);
  EXPECT_EQ(IviSession_New(nullptr), IVI_ERROR_NULL_POINTER);
}

TEST(IviSession, DataPointerBelongsToItsSessionUntilDisposal) {
  Session a, b;
  int record_a = 0, record_b = 0;
  ASSERT_EQ(IviSession_SetDataPtr(a.handle, &record_a), VI_SUCCESS);
  ASSERT_EQ(IviSession_SetDataPtr(b.handle, &record_b), VI_SUCCESS);
  ViAddr data = nullptr;
  ASSERT_EQ(IviSession_GetDataPtr(a.handle, &data), VI_SUCCESS);
  EXPECT_EQ(data, &record_a);
  ASSERT_EQ(IviSession_GetDataPtr(b.handle, &data), VI_SUCCESS);
  EXPECT_EQ(data, &record_b);

  ViSession gone = 0;
  ASSERT_EQ(IviSession_New(&gone), VI_SUCCESS);
  IviSession_SetDataPtr(gone, &record_a);
  ASSERT_EQ(IviSession_Dispose(gone), VI_SUCCESS);
  // A disposed handle, 0 and a value with all bits set are refused alike. data holds a valid
  // address before each call, so the null check proves that a refused read clears the output.
  for (ViSession bad : {gone, ViSession{0}, ViSession{0xFFFFFFFFu}}) {
    data = &record_b;
    EXPECT_LT(IviSession_GetDataPtr(bad, &data), 0) << bad;
    EXPECT_EQ(data, nullptr) << bad;
    EXPECT_EQ(IviSession_SetDataPtr(bad, &record_a), VI_ERROR_INV_OBJECT) << bad;
  }
  EXPECT_EQ(IviSession_Dispose(gone), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(IviSession_GetDataPtr(a.handle, nullptr), IVI_ERROR_NULL_POINTER);
}

TEST(IviSession, LastErrorIsKeptPerSessionAndClearedWhenHandedOut) {
  Session a, b;
  // The second error overwrites the first, so only the later text and code are read back.
  ASSERT_EQ(IviSession_SetError(a.handle, static_cast<ViStatus>(0xBFFA0020), "first"), VI_SUCCESS);
  ASSERT_EQ(IviSession_SetError(a.handle, static_cast<ViStatus>(0xBFFF0015), "Timeout expired"), VI_SUCCESS);
  ViStatus code = 0;
  EXPECT_EQ(Description(a.handle, &code), "Timeout expired");
  EXPECT_EQ(code, static_cast<ViStatus>(0xBFFF0015));
  // Handed out in full, so it is gone now.
  EXPECT_EQ(Description(a.handle, &code), "");
  EXPECT_EQ(code, VI_SUCCESS);
  // The other session never had one.
  EXPECT_EQ(Description(b.handle, &code), "");

  // A null description is accepted and reads back as an empty text, while the code is kept.
  ASSERT_EQ(IviSession_SetError(b.handle, -1, nullptr), VI_SUCCESS);
  EXPECT_EQ(Description(b.handle, &code), "");
  EXPECT_EQ(code, -1);

  ASSERT_EQ(IviSession_SetError(b.handle, -2, "to be cleared"), VI_SUCCESS);
  ASSERT_EQ(IviSession_ClearError(b.handle), VI_SUCCESS);
  EXPECT_EQ(Description(b.handle, &code), "");
  EXPECT_EQ(code, VI_SUCCESS);
}

TEST(IviSession, ShortBufferGetsACutTextAndTheSizeThatWouldFit) {
  Session s;
  ASSERT_EQ(IviSession_SetError(s.handle, -5, "0123456789"), VI_SUCCESS);
  ViStatus code = 0;
  // Size 0 asks for the size only.
  EXPECT_EQ(IviSession_GetError(s.handle, 0, &code, nullptr), 11);
  EXPECT_EQ(code, -5);
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  // Size 5 leaves room for "0123" and the terminator in buffer[4], so buffer[5] must keep its 'x'.
  EXPECT_EQ(IviSession_GetError(s.handle, 5, &code, buffer), 11);
  EXPECT_STREQ(buffer, "0123");
  EXPECT_EQ(buffer[5], 'x') << "nothing written past the given size";
  // Not handed out in full, so still there.
  char full[11];
  EXPECT_EQ(IviSession_GetError(s.handle, sizeof full, &code, full), VI_SUCCESS);
  EXPECT_STREQ(full, "0123456789");

  EXPECT_EQ(IviSession_GetError(s.handle, -1, &code, buffer), IVI_ERROR_INVALID_VALUE);
  // A null buffer is accepted with size 0 only.
  EXPECT_EQ(IviSession_GetError(s.handle, 4, &code, nullptr), IVI_ERROR_NULL_POINTER);
}

TEST(IviSession, UnknownHandlesAreRefusedByTheErrorFunctions) {
  ViSession gone = 0;
  ASSERT_EQ(IviSession_New(&gone), VI_SUCCESS);
  ASSERT_EQ(IviSession_Dispose(gone), VI_SUCCESS);
  char buffer[16];
  ViStatus code = 0;
  EXPECT_EQ(IviSession_SetError(gone, -1, "x"), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(IviSession_GetError(gone, sizeof buffer, &code, buffer), VI_ERROR_INV_OBJECT);
  EXPECT_EQ(IviSession_ClearError(gone), VI_ERROR_INV_OBJECT);
}

TEST(IviSession, ErrorWithoutSessionBelongsToTheThread) {
  ASSERT_EQ(IviSession_SetError(0, -7, "main thread"), VI_SUCCESS);
  // Both start with values the thread must overwrite, so an empty text and VI_SUCCESS cannot come
  // from a read that never happened.
  std::string other_text = "unset";
  ViStatus other_code = 1;
  std::thread other([&] {
    other_text = Description(0, &other_code);
    IviSession_SetError(0, -8, "other thread");
  });
  // The join must come before the checks, since the thread writes these variables.
  other.join();
  EXPECT_EQ(other_text, "");
  EXPECT_EQ(other_code, VI_SUCCESS);
  ViStatus code = 0;
  EXPECT_EQ(Description(0, &code), "main thread");
  EXPECT_EQ(code, -7);
}

TEST(IviSession, DisposedSessionsErrorDoesNotReappear) {
  ViSession handle = 0;
  ASSERT_EQ(IviSession_New(&handle), VI_SUCCESS);
  IviSession_SetError(handle, -3, "old");
  IviSession_Dispose(handle);
  // The new session must start without an error, whatever handle value it is given.
  Session fresh;
  ViStatus code = 0;
  EXPECT_EQ(Description(fresh.handle, &code), "");
  EXPECT_EQ(code, VI_SUCCESS);
}

}  // namespace
