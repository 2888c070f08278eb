#pragma once
// What a transfer that stopped at a memory must leave in a set of memories
// that was empty before it.
#include <gtest/gtest.h>

#include "cobbet/StoreMem.h"
#include "support/LoadFixture.h"

namespace vek::test {

// Memories 0 to count - 1 hold DistinctMemory of their number; memory
// `count` is still empty.
inline void ExpectDistinctUpTo(const vek::cobbet::CStoreMemContainer& memories, int count) {
  for (int i = 0; i < count; ++i)
    EXPECT_TRUE(SameMemory(*memories.GetAt(i), DistinctMemory(i))) << "memory " << i;
  EXPECT_TRUE(SameMemory(*memories.GetAt(count), vek::cobbet::STOREMEM{})) << "memory " << count;
}

}  // namespace vek::test
