// The lock array: one lock per slot, stable while the slot lives, and checked indices.
#include <gtest/gtest.h>

#include "KvError.h"
#include "KvLockArray.h"

namespace kvlockarraytest {

TEST(KvLockArray, GrowsAndShrinksOneLockPerSlot) {
  KvLockArray locks;
  locks.resize(3);
  ASSERT_EQ(locks.size(), 3u);
  KvMutex* first = &locks.at(0);
  locks.resize(10);
  EXPECT_EQ(&locks.at(0), first) << "growing keeps the existing locks";
  EXPECT_NE(&locks.at(9), first);
  {
    KvMutexGuard guard(locks.at(9));
    EXPECT_TRUE(guard.isHeld());
  }
  locks.resize(2);
  EXPECT_EQ(locks.size(), 2u);
  EXPECT_THROW(locks.at(2), KvError);
}

}  // namespace kvlockarraytest
