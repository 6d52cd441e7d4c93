/*
 * Tests that idle holds, taken as tokens or by object address, keep the state active until the
 * last is released.
 */
#include "app/common/idle_holds.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(IdleHoldsTest, TokensAndObjectsNestAndEachReleaseCountsAsActivity) {
  IdleHolds holds;
  int activity = 0;
  holds.onActivity = [&activity] { ++activity; };

  IdleHold first = holds.begin();
  IdleHold second = holds.begin();
  first.end();
  EXPECT_TRUE(holds.active());
  EXPECT_EQ(activity, 1);
  first.end();  // a second end changes nothing
  EXPECT_EQ(activity, 1);
  second.end();
  EXPECT_FALSE(holds.active());
  EXPECT_EQ(activity, 2);

  int recorder = 0;
  holds.hold(&recorder);
  holds.hold(&recorder);
  holds.release(&recorder);
  EXPECT_FALSE(holds.active()) << "an object is held once however often it is added";
  holds.release(&recorder);
  int never = 0;
  holds.release(&never);
  // Only the first release of recorder added to the two so far; the repeated one and the object
  // never held did not.
  EXPECT_EQ(activity, 3);
}

}  // namespace
}  // namespace quorvel
