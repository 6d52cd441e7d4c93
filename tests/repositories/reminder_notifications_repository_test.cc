/*
 * Checks the two halves of a reminder pull that need no network: readPullReply(), which turns a
 * JSON reply into a cursor, notifications and shared actions, and pullRequestBody(), which builds
 * what is sent. Entries that cannot be used are dropped one by one, while a reply without a usable
 * cursor fails as a whole. The JSON type keeps members in the order they were added, so request
 * bodies can be compared as text. Berlin is pinned where local time matters, so that it differs
 * from UTC.
 */
#include "app/repositories/reminder_notifications_repository.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/common_repository_exception.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::ordered_json;

// The text names UTC itself, so this moment does not depend on the zone in force when it is set
// up, before a test pins one.
const DateTime kMay1 = DateTime::parse("2024-05-01T08:00:00Z");

// Wraps the lists in a reply that is otherwise valid. The blanks around the cursor are deliberate:
// it must be trimmed before it is read, or the tests using this helper would fail.
ReminderNotificationsPullResult read(json notifications, json sharedActions = json::array()) {
  return ReminderNotificationsRepository::readPullReply(
      json{{"cursor", " 2024-05-01T09:00:00Z "},
           {"notifications", std::move(notifications)},
           {"shared_actions", std::move(sharedActions)}});
}

TEST(ReminderPullReplyTest, ReminderIdsComeFromTheReplyOrAreBuiltFromTheFirstItemId) {
  ZoneGuard zone{"Europe/Berlin"};
  struct Case {
    const char* name;
    json reminder;
    std::string id;
  };
  const std::string at = "2024-05-01T08:00:00Z";
  // The reply's own id wins if it is not blank. Otherwise an id is built from the item's id, type
  // and time, where item_id goes before task_id and a blank one is passed over. The type does not
  // choose the field: a note with only a task_id uses that. Types are matched by exact case, so
  // "Event" is unknown and counts as a task.
  const std::vector<Case> cases = {
      {"own id, trimmed", {{"id", " r-1 "}, {"task_id", "t1"}, {"scheduled_for", at}}, "r-1"},
      {"blank id: built from task_id", {{"id", "  "}, {"task_id", "t1"}, {"scheduled_for", at}},
       ReminderNotification::buildId("t1", ReminderItemType::task, kMay1)},
      {"item_id before task_id",
       {{"item_id", "i1"}, {"task_id", "t1"}, {"item_type", "event"}, {"scheduled_for", at}},
       ReminderNotification::buildId("i1", ReminderItemType::event, kMay1)},
      {"blank item_id skipped", {{"item_id", " "}, {"note_id", "n1"}, {"scheduled_for", at}},
       ReminderNotification::buildId("n1", ReminderItemType::task, kMay1)},
      {"note type with only task_id",
       {{"task_id", "t1"}, {"item_type", "note"}, {"scheduled_for", at}},
       ReminderNotification::buildId("t1", ReminderItemType::note, kMay1)},
      {"unknown type is a task", {{"event_id", "e1"}, {"item_type", "Event"}, {"scheduled_for", at}},
       ReminderNotification::buildId("e1", ReminderItemType::task, kMay1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReminderNotificationsPullResult result = read(json::array({c.reminder}));
    ASSERT_EQ(result.notifications.size(), 1u);
    EXPECT_EQ(result.notifications[0].id(), c.id);
    EXPECT_TRUE(result.notifications[0].scheduledFor().isAtSameMomentAs(kMay1));
    // The moment stays the same, but the time is held as local: 08:00 UTC is kept as 10:00 in
    // Berlin.
    EXPECT_FALSE(result.notifications[0].scheduledFor().isUtc());
  }
}

TEST(ReminderPullReplyTest, UnreadableEntriesAreSkippedAndTheRestKept) {
  // Of the five notifications t1 and t4 remain: t2 has no time, "soon" is not one, and the plain
  // string is no object. Of the shared actions s1 and s3 remain, since s2 has no time and the
  // third has a blank id.
  ReminderNotificationsPullResult result = read(
      json::array({{{"task_id", "t1"}, {"scheduled_for", "2024-05-01T08:00:00Z"},
                    {"title", " Pay rent "}, {"body", " "}},
                   {{"task_id", "t2"}},
                   {{"task_id", "t3"}, {"scheduled_for", "soon"}},
                   "not an object",
                   {{"task_id", "t4"}, {"scheduled_for", "2024-05-02T08:00:00Z"}}}),
      json::array({{{"id", "s1"}, {"occurred_at", "2024-05-01T07:00:00Z"}, {"body", " Bo "}},
                   {{"id", "s2"}},
                   {{"id", " "}, {"occurred_at", "2024-05-01T07:00:00Z"}},
                   {{"id", "s3"}, {"occurred_at", "2024-05-01T07:00:00Z"}, {"title", "Done"}}}));
  EXPECT_TRUE(result.cursor.isAtSameMomentAs(DateTime::parse("2024-05-01T09:00:00Z")));
  ASSERT_EQ(result.notifications.size(), 2u);
  EXPECT_EQ(result.notifications[0].title(), "Pay rent");
  // A blank body is trimmed to an empty text and does not make the reminder unusable.
  EXPECT_EQ(result.notifications[0].body(), "");
  // Shows that reading went on past the broken entries in the middle of the list.
  EXPECT_EQ(result.notifications[1].id(),
            ReminderNotification::buildId("t4", ReminderItemType::task,
                                          DateTime::parse("2024-05-02T08:00:00Z")));
  ASSERT_EQ(result.sharedActions.size(), 2u);
  EXPECT_EQ(result.sharedActions[0].id(), "s1");
  // This action came without a title and gets the app's name, while s3 below keeps its own.
  EXPECT_EQ(result.sharedActions[0].title(), "Quorvel");
  EXPECT_EQ(result.sharedActions[0].body(), "Bo");
  EXPECT_EQ(result.sharedActions[1].title(), "Done");
}

TEST(ReminderPullReplyTest, MissingListsAreEmptyAndAReplyWithoutACursorFails) {
  // One list is of the wrong type and the other is absent; both read as empty, because the cursor
  // alone decides whether a reply is valid.
  ReminderNotificationsPullResult result = ReminderNotificationsRepository::readPullReply(
      json{{"cursor", "2024-05-01T09:00:00Z"}, {"notifications", "none"}});
  EXPECT_TRUE(result.notifications.empty());
  EXPECT_TRUE(result.sharedActions.empty());
  // The cursor is missing, null, blank or a number, and the last reply is not an object at all. A
  // number is not taken as a time, and all five end in the same message.
  for (const json& reply : {json::object(), json{{"cursor", nullptr}}, json{{"cursor", " "}},
                            json{{"cursor", 42}}, json::array()}) {
    SCOPED_TRACE(reply.dump());
    try {
      ReminderNotificationsRepository::readPullReply(reply);
      ADD_FAILURE() << "no failure";
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.message(), "Notification endpoint did not return a valid cursor.");
    }
  }
}

TEST(ReminderPullReplyTest, TheRequestSendsTheCursorInUtcOrNull) {
  ZoneGuard zone{"Europe/Berlin"};
  EXPECT_EQ(ReminderNotificationsRepository::pullRequestBody(std::nullopt, "c-1").dump(),
            R"({"cursor":null,"client_id":"c-1","platform":"linux"})");
  // Given in Berlin time, where it is 10:00, the cursor is sent as 08:00 UTC, so the server sees
  // the same moment whatever the zone of the device.
  EXPECT_EQ(ReminderNotificationsRepository::pullRequestBody(kMay1.toLocal(), "c-1").dump(),
            R"({"cursor":"2024-05-01T08:00:00.000Z","client_id":"c-1","platform":"linux"})");
}

}  // namespace
}  // namespace quorvel::testing
