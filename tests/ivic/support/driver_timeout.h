#pragma once
// The I/O time-out of the driver a C session holds. The C interface has no
// call for it, so tests that wait out late replies reach the driver's own
// VISA session through the session data.
#include <gtest/gtest.h>

#include "com/comptr.h"
#include "ivi/ivisession.h"
#include "quelmorvek/quelmorvek.h"
#include "session_data.h"
#include "visa/visacom.h"

namespace vek::test {

inline void SetDriverTimeout(ViSession vi, LONG ms) {
  ViAddr data = nullptr;
  ASSERT_EQ(IviSession_GetDataPtr(vi, &data), VI_SUCCESS);
  auto* session = static_cast<quvek::SessionData*>(data);
  vek::com::ComPtr<IQuelmorVek> root;
  ASSERT_EQ(session->driver.As(&root), S_OK);
  vek::com::ComPtr<IUnknown> visa;
  ASSERT_EQ(root->get_VisaSession(visa.ReleaseAndGetAddressOf()), S_OK);
  vek::com::ComPtr<IMessage> message;
  ASSERT_EQ(visa.As(&message), S_OK);
  ASSERT_EQ(message->put_Timeout(ms), S_OK);
}

}  // namespace vek::test
