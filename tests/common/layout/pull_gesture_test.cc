/*
 * Drives PullGesture through whole pulls. start() sets the sync state, hold() takes the current
 * distance and reports a stage as it is reached, armed() tells what is lined up at that distance,
 * and release() returns the action to carry out and puts the distance back to 0.
 */
#include "app/common/layout/pull_gesture.h"

#include <gtest/gtest.h>

namespace quorvel::layout {
namespace {

TEST(PullGesture, SignedOutEveryPullSearches) {
  PullGesture pull;
  pull.start(PullSyncStep::unavailable);
  EXPECT_EQ(pull.hold(120), PullStage::shortPull);
  EXPECT_EQ(pull.armed(), PullAction::primary);
  EXPECT_EQ(pull.hold(300), PullStage::none);  // no full stage without sync
  EXPECT_EQ(pull.release(), PullAction::primary);
  EXPECT_EQ(pull.distance(), 0);
  EXPECT_EQ(pull.armed(), PullAction::nothing);
}

TEST(PullGesture, ShortSyncsLongSearchesAndRecedingGivesNoTick) {
  PullGesture pull;
  pull.start(PullSyncStep::ready);
  EXPECT_EQ(pull.hold(109), PullStage::none);
  EXPECT_EQ(pull.armed(), PullAction::nothing);
  EXPECT_EQ(pull.hold(110), PullStage::shortPull);
  EXPECT_EQ(pull.armed(), PullAction::sync);
  EXPECT_EQ(pull.hold(220), PullStage::full);
  EXPECT_EQ(pull.armed(), PullAction::primary);
  // Receding from 220 to 200 arms sync again but reports no stage, so a caller that ticks on
  // stages stays quiet on the way back.
  EXPECT_EQ(pull.hold(200), PullStage::none);
  EXPECT_EQ(pull.armed(), PullAction::sync);
  EXPECT_EQ(pull.release(), PullAction::sync);
  EXPECT_EQ(pull.hold(50), PullStage::none);
  EXPECT_EQ(pull.release(), PullAction::nothing);
}

TEST(PullGesture, BusySyncArmsButDoesNothing) {
  PullGesture pull;
  pull.start(PullSyncStep::busy);
  pull.hold(150);
  EXPECT_EQ(pull.armed(), PullAction::sync);
  // With a busy sync, armed() and release() differ on purpose: sync is shown as armed, yet letting
  // go starts nothing.
  EXPECT_EQ(pull.release(), PullAction::nothing);
  pull.hold(250);
  EXPECT_EQ(pull.release(), PullAction::primary);
}

TEST(PullGesture, HintFadesInOverTheShortPull) {
  PullGesture pull;
  pull.start(PullSyncStep::ready);
  pull.hold(2);
  EXPECT_FALSE(pull.hint().shown);
  pull.hold(55);
  EXPECT_TRUE(pull.hint().shown);
  // 55 is half of the 110 that makes a short pull, hence 0.5; far beyond it, at 400, the value
  // stops at 1.
  EXPECT_DOUBLE_EQ(pull.hint().opacity, 0.5);
  EXPECT_DOUBLE_EQ(pull.hint().lift, 8);
  pull.hold(400);
  EXPECT_DOUBLE_EQ(pull.hint().opacity, 1);
  EXPECT_DOUBLE_EQ(pull.hint().contentAlpha, 1);
}

}  // namespace
}  // namespace quorvel::layout
