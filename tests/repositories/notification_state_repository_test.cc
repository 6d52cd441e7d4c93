/*
 * Checks how reminder marks, the reminder cursor, the client id and the prompt answers are kept as
 * texts in a preference store. A mark is stored per user as the id, a bar and a UTC time, and
 * counts for less than thirty days. Marks are made either one by one, written at once, or within a
 * run that `beginDeliveries` opens and `finishDeliveries` writes out together with the cursor. The
 * tests read the raw store beside the repository's answers, under a fake clock that starts at noon
 * UTC on 1 June 2024.
 */
#include "app/repositories/notification_state_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/uuid.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

// The zone and the clock come first among the members, so both are set before the repository is
// built and outlast it. Berlin is two hours ahead of UTC in June, which makes a mix-up of local
// and UTC time visible in the stored texts.
class NotificationStateRepositoryTest : public ::testing::Test {
 protected:
  ZoneGuard zone{"Europe/Berlin"};
  ScopedFakeTime time{DateTime::utc(2024, 6, 1, 12).microsecondsSinceEpoch()};
  std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
  NotificationStateRepository repository{store};

  // Reads the store directly, past the repository. A missing key reads as an empty list, so an
  // emptiness check does not tell the two apart.
  std::vector<std::string> stored(const std::string& user) {
    return store->getStringList(NotificationStateRepository::deliveredKey(user))
        .value_or(std::vector<std::string>{});
  }
};

// Blanks around the id and the time are ignored, and an id may hold colons. An entry is skipped
// when the bar is missing, the time is missing or unreadable, or the id is empty once trimmed.
TEST_F(NotificationStateRepositoryTest, StoredTextsReadAsEntriesOrAreSkipped) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"r1|2024-05-01T08:00:00.000Z", "r1"},
      {"  r1 | 2024-05-01T08:00:00.000Z ", "r1"},
      {"task-reminder:a:2024-05-01T08:00:00.000Z|2024-05-01T08:00:00.000Z",
       "task-reminder:a:2024-05-01T08:00:00.000Z"},
      {"|2024-05-01T08:00:00.000Z", std::nullopt},
      {"r1|", std::nullopt},
      {"r1 2024-05-01T08:00:00.000Z", std::nullopt},
      {"r1|yesterday", std::nullopt},
      {"  |2024-05-01T08:00:00.000Z", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto entry = DeliveredReminderEntry::tryParse(c.text);
    // Must stop the test on a mismatch: past this line and the `continue`, `c.id` is known to hold
    // a value.
    ASSERT_EQ(entry.has_value(), c.id.has_value());
    if (!entry) continue;
    EXPECT_EQ(entry->id, *c.id);
    // Texts are in UTC, but entries come back in local time: 08:00Z reads as 10:00 in Berlin.
    EXPECT_EQ(entry->time, DateTime::utc(2024, 5, 1, 8).toLocal());
    EXPECT_FALSE(entry->time.isUtc());
  }
}

TEST_F(NotificationStateRepositoryTest, AMarkCountsThirtyDaysForItsUserOnly) {
  const DateTime shown = DateTime::now();
  blockOn(repository.markReminderDelivered(shown, "r1", "ann@example.com"));
  EXPECT_THAT(stored("ann@example.com"), ElementsAre("r1|2024-06-01T12:00:00.000Z"));
  EXPECT_TRUE(blockOn(repository.wasReminderDelivered("r1", "ann@example.com")));
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("r1", "bob@example.com")));
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("r2", "ann@example.com")));

  // Moves to noon on 1 July, exactly thirty days on. The limit itself is already outside.
  time.clock().advance(NotificationStateRepository::kDeliveredRetention);
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("r1", "ann@example.com")))
      << "exactly 30 days old no longer counts";
  // One second back the mark counts again, which also shows that the lookup that found it expired
  // did not delete it.
  time.clock().advance(std::chrono::seconds(-1));
  EXPECT_TRUE(blockOn(repository.wasReminderDelivered("r1", "ann@example.com")));

  time.clock().advance(std::chrono::seconds(2));  // 30 days and a second
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("r1", "ann@example.com")));
  // Writing a new mark drops the expired `r1` from the list; this is where old entries leave the
  // store.
  blockOn(repository.markReminderDelivered(DateTime::now(), "r2", "ann@example.com"));
  EXPECT_THAT(stored("ann@example.com"), ElementsAre("r2|2024-07-01T12:00:01.000Z"));
}

TEST_F(NotificationStateRepositoryTest, MarkingAgainKeepsOneEntryAtTheEnd) {
  // The list mixes a mark to renew, an unreadable text, a valid mark and one that is five months
  // old. The next mark keeps only the valid one and puts the renewed `r1` behind it with its new
  // time.
  store->setStringList(NotificationStateRepository::deliveredKey("ann@example.com"),
                       {"r1|2024-05-20T08:00:00.000Z", "garbage", "r2|2024-05-21T08:00:00.000Z",
                        "r0|2024-01-01T08:00:00.000Z"});
  blockOn(repository.markReminderDelivered(DateTime::now(), "r1", "ann@example.com"));
  EXPECT_THAT(stored("ann@example.com"),
              ElementsAre("r2|2024-05-21T08:00:00.000Z", "r1|2024-06-01T12:00:00.000Z"));

  store->setStringList(NotificationStateRepository::deliveredKey("bob@example.com"),
                       {"old|2024-01-01T08:00:00.000Z", "new|2024-05-30T08:00:00.000Z"});
  // Pruning drops old entries without adding a mark, and leaves the remaining one as it was.
  blockOn(repository.pruneDeliveredReminders("bob@example.com"));
  EXPECT_THAT(stored("bob@example.com"), ElementsAre("new|2024-05-30T08:00:00.000Z"));
}

// A run of deliveries reads the marks once and writes them with the cursor in one change; a
// local timer's mark made meanwhile is seen by the run, written at once, and kept by the run's
// write.
TEST_F(NotificationStateRepositoryTest, ARunOfDeliveriesWritesOnceAndKeepsMarksMadeMeanwhile) {
  // Counts calls of the store's change hook, so the test can tell one combined write from several.
  struct CountingStore : MemoryPreferenceStore {
    void changed() override { ++changes; }
    int changes = 0;
  };
  auto counting = std::make_shared<CountingStore>();
  NotificationStateRepository state(counting);
  const std::string ann = "ann@example.com";
  counting->setStringList(NotificationStateRepository::deliveredKey(ann),
                          {"r1|2024-05-20T08:00:00.000Z", "r0|2024-01-01T08:00:00.000Z"});
  // Filling the store must not count, so the counter starts after it.
  counting->changes = 0;

  state.beginDeliveries(ann);
  EXPECT_TRUE(state.deliveredInRun("r1"));
  EXPECT_FALSE(state.deliveredInRun("r0")) << "older than 30 days";
  state.markInRun("r2");
  // Marking `r1` again in the run moves it behind `r2`, which is why the final list begins with
  // `r2`.
  state.markInRun("r1");
  EXPECT_TRUE(state.deliveredInRun("r2"));
  EXPECT_EQ(counting->changes, 0);
  // Nothing is written yet, so this answer comes from the open run. It holds for the run's user
  // and not for another one.
  EXPECT_TRUE(blockOn(state.wasReminderDelivered("r2", ann)));
  EXPECT_FALSE(blockOn(state.wasReminderDelivered("r2", "bob@example.com")));

  blockOn(state.markReminderDelivered(DateTime::now(), "local", ann));
  EXPECT_EQ(counting->changes, 1);
  EXPECT_TRUE(state.deliveredInRun("local"));

  // Marks and cursor make one change together, from 1 to 2. The marks carry the time they were
  // made, 12:00, and not the 10:00 passed here, which becomes the cursor.
  blockOn(state.finishDeliveries(DateTime::utc(2024, 6, 1, 10)));
  EXPECT_EQ(counting->changes, 2);
  EXPECT_FALSE(state.deliveriesRunning());
  EXPECT_THAT(counting->getStringList(NotificationStateRepository::deliveredKey(ann)).value(),
              ElementsAre("r2|2024-06-01T12:00:00.000Z", "r1|2024-06-01T12:00:00.000Z",
                          "local|2024-06-01T12:00:00.000Z"));
  EXPECT_EQ(counting->getString(NotificationStateRepository::cursorKey(ann)),
            "2024-06-01T10:00:00.000Z");
}

// A server chooses the ids, their number and the reminders' times: marks count from when they
// were shown, the newest are kept up to a number, and an id longer than any reminder's is not.
TEST_F(NotificationStateRepositoryTest, WhatAServerMakesThisDeviceKeepIsBounded) {
  const std::string ann = "ann@example.com";
  // An earlier version kept a pulled reminder's own time, which may lie far ahead.
  store->setStringList(NotificationStateRepository::deliveredKey(ann),
                       {"ahead|9999-12-31T08:00:00.000Z"});
  repository.beginDeliveries(ann);
  const size_t most = DeliveredReminderSet::kMaxStored;
  // Two more marks than fit, then one with the longest allowed id. Only the newest survive: `r3`
  // up to the last of the loop are one less than the maximum, and the long id fills the last
  // place.
  for (size_t i = 0; i < most + 2; ++i) repository.markInRun("r" + std::to_string(i));
  const size_t longest = DeliveredReminderSet::kMaxStoredIdBytes;
  repository.markInRun(std::string(longest, 'k'));
  // One byte over the limit is enough to keep an id out of the store, and so is 60 KiB. Neither
  // takes a place in the count below.
  repository.markInRun(std::string(longest + 1, 'x'));
  repository.markInRun(std::string(60 * 1024, 'x'));
  EXPECT_TRUE(repository.deliveredInRun("r0")) << "the run itself remembers every mark";
  blockOn(repository.finishDeliveries(DateTime::now()));

  std::vector<std::string> kept = stored(ann);
  ASSERT_EQ(kept.size(), most);
  EXPECT_EQ(kept.front(), "r3|2024-06-01T12:00:00.000Z") << "the oldest marks are left out";
  EXPECT_EQ(kept.back(), std::string(longest, 'k') + "|2024-06-01T12:00:00.000Z");
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("ahead", ann)));
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered(std::string(longest + 1, 'x'), ann)));

  // A mark dated ahead counts from now, and thirty days on it is gone.
  store->setStringList(NotificationStateRepository::deliveredKey(ann),
                       {"ahead|9999-12-31T08:00:00.000Z"});
  // Both times lie in the year 9999, one already stored and one passed in. Each is cut to the
  // present, so neither can outlive the thirty days.
  blockOn(repository.markReminderDelivered(DateTime::utc(9999, 1, 1), "local", ann));
  EXPECT_THAT(stored(ann),
              ElementsAre("ahead|2024-06-01T12:00:00.000Z", "local|2024-06-01T12:00:00.000Z"));
  time.clock().advance(NotificationStateRepository::kDeliveredRetention);
  EXPECT_FALSE(blockOn(repository.wasReminderDelivered("ahead", ann)));
  blockOn(repository.pruneDeliveredReminders(ann));
  EXPECT_THAT(stored(ann), ::testing::IsEmpty());
}

// The key holds no user name, so the id belongs to the device. The first call makes a UUID and
// stores it, and later calls return the stored one.
TEST_F(NotificationStateRepositoryTest, ClientIdIsMadeOnceAndSharedByAllUsers) {
  const std::string first = blockOn(repository.readOrCreateClientId());
  EXPECT_TRUE(isUuid(first));
  EXPECT_EQ(blockOn(repository.readOrCreateClientId()), first);
  EXPECT_EQ(store->getString("notification_client_id"), first);

  // A stored id is trimmed before use, and one that is blank after trimming is not returned as it
  // stands.
  store->setString("notification_client_id", "  kept  ");
  EXPECT_EQ(blockOn(repository.readOrCreateClientId()), "kept");
  store->setString("notification_client_id", "   ");
  EXPECT_NE(blockOn(repository.readOrCreateClientId()), "   ");
}

TEST_F(NotificationStateRepositoryTest, CursorAndPromptAnswersAreUtcTexts) {
  // 09:00 in Berlin in summer is stored as 07:00Z and reads back as the same local time.
  blockOn(repository.writeRemoteReminderCursor(DateTime::local(2024, 6, 1, 9), "ann@example.com"));
  EXPECT_EQ(store->getString("notification_remote_reminder_cursor:ann@example.com"),
            "2024-06-01T07:00:00.000Z");
  EXPECT_EQ(blockOn(repository.readRemoteReminderCursor("ann@example.com")),
            DateTime::local(2024, 6, 1, 9));
  EXPECT_EQ(blockOn(repository.readRemoteReminderCursor("bob@example.com")), std::nullopt);
  // An unreadable cursor gives the same result as a missing one instead of an error.
  store->setString("notification_remote_reminder_cursor:bob@example.com", "soon");
  EXPECT_EQ(blockOn(repository.readRemoteReminderCursor("bob@example.com")), std::nullopt);

  // Unlike the cursor, the prompt answers are stored under keys without a user.
  blockOn(repository.writePermissionPromptSnoozedUntil(DateTime::utc(2024, 6, 2, 12)));
  blockOn(repository.writePermissionPromptSuppressed());
  EXPECT_EQ(store->getString("notification_permission_prompt_snoozed_until"),
            "2024-06-02T12:00:00.000Z");
  EXPECT_EQ(store->getBool("notification_permission_prompt_suppressed"), true);
}

}  // namespace
}  // namespace quorvel::testing
