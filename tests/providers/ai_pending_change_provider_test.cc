/*
 * Drives a slot that holds one AI-made change at a time through its life: claimed while a request
 * runs, filled with a card, then freed by accepting, undoing or letting the review time pass. The
 * fixture's callbacks count their runs, and its undo suspends for five seconds of virtual time, so
 * a test can act on the slot while an undo is still in progress.
 */
#include "app/providers/ai/ai_pending_change_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "app/common/async/delay.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;

class AiPendingChangeProviderTest : public ::testing::Test {
 protected:
  AiPendingChangeProviderTest() {
    slot.addListener([this] { ++notifications; });
  }

  // Callbacks that count their runs; the undo takes five seconds of virtual time.
  bool show(std::string message = "AI added 3 tasks.") {
    return slot.showPendingChange(
        std::move(message),
        [this]() -> Task<void> {
          ++accepts;
          co_return;
        },
        [this]() -> Task<void> {
          ++undos;
          co_await delay(seconds(5));
          if (undoThrows) throw std::runtime_error("undo failed");
        });
  }

  // Declared before the slot, so it is constructed first and destroyed after it; the slot lives
  // entirely under virtual time.
  ScopedFakeTime time;
  AiPendingChangeProvider slot;
  int notifications = 0;
  int accepts = 0;
  int undos = 0;
  bool undoThrows = false;
};

TEST_F(AiPendingChangeProviderTest, OneChangeAtATimeFromClaimToCard) {
  ASSERT_TRUE(slot.claim());
  EXPECT_FALSE(slot.claim());  // a second tool while the first request runs
  slot.releaseClaim();         // the request failed
  EXPECT_FALSE(slot.isTaken());
  const int before = notifications;
  // With no claim held there is nothing to release, so listeners must not be told.
  slot.releaseClaim();
  EXPECT_EQ(notifications, before);

  ASSERT_TRUE(slot.claim());
  ASSERT_TRUE(show());
  // Showing the card uses up the claim; from here on it is the pending change that makes claim()
  // fail.
  EXPECT_FALSE(slot.isClaimed());
  ASSERT_TRUE(slot.pendingChange());
  EXPECT_EQ(slot.pendingChange()->message, "AI added 3 tasks.");
  EXPECT_FALSE(slot.claim());
  EXPECT_FALSE(show("another"));  // no claim and a change pending
  EXPECT_EQ(slot.pendingChange()->message, "AI added 3 tasks.");

  launch(slot.accept()).get();
  EXPECT_EQ(accepts, 1);
  EXPECT_EQ(undos, 0);
  EXPECT_FALSE(slot.isTaken());
  EXPECT_TRUE(slot.claim());
}

TEST_F(AiPendingChangeProviderTest, TheCardIsDroppedAfterSixtySecondsWithoutRunningEither) {
  ASSERT_TRUE(slot.claim());
  ASSERT_TRUE(show());
  time.advance(seconds(59));
  EXPECT_TRUE(slot.pendingChange());
  time.advance(seconds(1));
  EXPECT_FALSE(slot.pendingChange());
  EXPECT_FALSE(slot.isTaken());
  // The callbacks only count upwards, so a sum of zero proves that neither ran.
  EXPECT_EQ(accepts + undos, 0);
  EXPECT_EQ(time.timers().pendingCount(), 0u);
}

TEST_F(AiPendingChangeProviderTest, UndoRunsOnceAndAFailingUndoStillFreesTheSlot) {
  for (bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    undos = 0;
    undoThrows = throws;
    ASSERT_TRUE(slot.claim());
    ASSERT_TRUE(show());
    auto first = launch(slot.undo());
    auto second = launch(slot.undo());  // pressed twice quickly
    auto keep = launch(slot.accept());
    // The first undo is still suspended in its delay, so the later undo and the accept return at
    // once without running a callback.
    EXPECT_TRUE(second.isDone());
    EXPECT_TRUE(keep.isDone());
    EXPECT_TRUE(slot.isResolving());
    EXPECT_FALSE(slot.claim());
    time.advance(seconds(5));
    ASSERT_TRUE(first.isDone());
    EXPECT_EQ(first.failed(), throws);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(accepts, 0);
    EXPECT_FALSE(slot.isTaken());
  }
}

TEST_F(AiPendingChangeProviderTest, TheReviewTimeEndingDuringUndoLeavesTheSlotToTheUndo) {
  ASSERT_TRUE(slot.claim());
  ASSERT_TRUE(show());
  time.advance(seconds(58));
  // Started at 58 s, the undo ends at 63 s: the next advance reaches 61 s, past the limit, and the
  // last one completes it.
  auto undo = launch(slot.undo());
  time.advance(seconds(3));  // the 60 s pass while the undo runs
  EXPECT_TRUE(slot.isResolving());
  EXPECT_FALSE(slot.claim());
  time.advance(seconds(2));
  ASSERT_TRUE(undo.isDone());
  EXPECT_FALSE(slot.isTaken());
  EXPECT_EQ(time.timers().pendingCount(), 0u);
}

}  // namespace
}  // namespace quorvel::testing
