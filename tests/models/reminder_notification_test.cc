/*
 * Checks the text ids that tie a reminder to an item: building one from item id, item type and due
 * time, and parsing one back into its target. An id is the type name, "-reminder:", the trimmed
 * item id, ":" and a timestamp. Item ids may themselves hold colons and timestamps, so many of the
 * cases are about where the parser cuts. A table fixes what is accepted and refused, a product of
 * ids, types and instants checks the round trip, and random texts look for exceptions. The last
 * tests cover type names, modules and empty ids.
 */
#include "app/models/reminder_notification.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

#include "app/common/text/unicode_text.h"
#include "app/common/time/time_zone.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::string_literals;

// Given in UTC, so the ids expected below have one fixed text whatever zone the machine uses.
const DateTime kDue = DateTime::utc(2025, 3, 4, 8, 30);

TEST(ReminderIdTest, ParsesReminderIdsAndRejectsEverythingElse) {
  struct Row {
    // A std::string and not a char pointer, because one row ends in a NUL byte, kept by the `s`
    // suffix. A pointer would stop at that byte and turn the row into a valid id.
    std::string text;
    // Empty where the text must not parse as a reminder id.
    std::optional<NotificationTarget> expected;
  };
  const NotificationTarget taskAbc(ReminderItemType::task, "abc");
  // The timestamp is the part that reads as one up to the very end of the text, and everything
  // between it and the prefix is the item id. In
  // "note-reminder:x:2024-01-01T10:00Z:2025-03-04T08:30:00.000Z" the first date is followed by
  // more text, so it stays in the item id. Blanks are trimmed around the whole text and around the
  // item id, but a blank before the timestamp makes the text invalid.
  const Row rows[] = {
      {"task-reminder:abc:2025-03-04T08:30:00.000Z", taskAbc},
      {"  task-reminder:abc:2025-03-04T08:30:00.000Z\t\n", taskAbc},
      {"task-reminder: abc :2025-03-04T08:30:00.000Z", taskAbc},
      {"\u00A0task-reminder:\u3000abc:2025-03-04T08:30:00.000Z\uFEFF", taskAbc},
      {"event-reminder:a:b:2025-03-04T08:30:00.000Z",
       NotificationTarget(ReminderItemType::event, "a:b")},
      {"note-reminder:x:2024-01-01:2025-03-04T08:30:00.000Z",
       NotificationTarget(ReminderItemType::note, "x:2024-01-01")},
      {"note-reminder:x:2024-01-01T10:00Z:2025-03-04T08:30:00.000Z",
       NotificationTarget(ReminderItemType::note, "x:2024-01-01T10:00Z")},
      {"task-reminder:a b c:2025-03-04T08:30:00.000Z",
       NotificationTarget(ReminderItemType::task, "a b c")},
      {"task-reminder:abc:2025-03-04", taskAbc},  // a date alone is a timestamp
      // The rest of the timestamp grammar: compact forms, blank or "T", fraction with "," or ".",
      // hour only, offsets with and without ":", "z", six-digit and signed years.
      {"task-reminder:abc:20250304", taskAbc},
      {"task-reminder:abc:20250304T0830", taskAbc},
      {"task-reminder:abc:2025-03-04 08:30", taskAbc},
      {"task-reminder:abc:2025-03-04T08", taskAbc},
      {"task-reminder:abc:2025-03-04T08:30:00,5z", taskAbc},
      {"task-reminder:abc:2025-03-04T08:30:00.123456789 +02:00", taskAbc},
      {"task-reminder:abc:2025-03-04T08:30-0530", taskAbc},
      {"task-reminder:abc:2025-03-04T08+01", taskAbc},
      {"task-reminder:abc:+010000-01-01T00:00:00.000Z", taskAbc},
      {"task-reminder:abc:-0001-12-31T00:00:00.000Z", taskAbc},
      // Not reminder ids.
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"Task-reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-Reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"project-reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"tasks-reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task -reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"-reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminderx:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {":task-reminder:abc:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminder", std::nullopt},
      {"task-reminder:", std::nullopt},
      {"task-reminder::2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminder::x:2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminder: :2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminder:abc", std::nullopt},
      {"task-reminder:abc:", std::nullopt},
      {"task-reminder:abc:tomorrow", std::nullopt},
      {"task-reminder:abc:2025-03-04T08:30:00.000Z:x", std::nullopt},
      {"task-reminder:abc:2025-03-04Z", std::nullopt},
      {"task-reminder:abc: 2025-03-04T08:30:00.000Z", std::nullopt},
      {"task-reminder:abc:2025-3-04", std::nullopt},
      {"task-reminder:abc:2025-03-04T8:30", std::nullopt},
      {"task-reminder:abc:2025-03-04t08:30", std::nullopt},
      {"task-reminder:abc:2025-03-04T08:30:00.Z", std::nullopt},
      {"task-reminder:abc:2025-03-04T08:30+2", std::nullopt},
      {"task-reminder:abc:125-03-04", std::nullopt},
      {"task-reminder:abc:1234567-03-04", std::nullopt},
      {"task-reminder:abc:+300000-01-01T00:00:00Z", std::nullopt},  // beyond the date range
      {"task-reminder:abc:2025-03-04T08:30:00.000Z\xEF\xBC\x90", std::nullopt},
      {"task-reminder:abc:2025-03-04T08:30:00.000Z\0"s, std::nullopt},
      {"task-reminder:\xFF\xFE:2025-03-04", NotificationTarget(ReminderItemType::task, "\xFF\xFE")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReminderNotification::tryParse(row.text), row.expected) << row.text;
  }
}

TEST(ReminderIdTest, BuildsTheSameIdInEveryZone) {
  EXPECT_EQ(ReminderNotification::buildId("abc", ReminderItemType::task, kDue),
            "task-reminder:abc:2025-03-04T08:30:00.000Z");
  // Trimming covers the no-break space as well as ASCII blanks, so padded and plain item ids give
  // the same reminder id.
  EXPECT_EQ(ReminderNotification::buildId(" \tabc\u00A0", ReminderItemType::task, kDue),
            "task-reminder:abc:2025-03-04T08:30:00.000Z");
  // Microseconds appear only when they are not zero: 250 of them turn ".000" into ".000250".
  EXPECT_EQ(ReminderNotification::buildId("n1", ReminderItemType::note,
                                          DateTime::utc(2025, 3, 4, 8, 30, 0, 0, 250)),
            "note-reminder:n1:2025-03-04T08:30:00.000250Z");
  // Year -1 is written with a sign and four digits, year 10000 with a sign and six; the parser
  // table accepts both forms.
  EXPECT_EQ(ReminderNotification::buildId("e", ReminderItemType::event,
                                          DateTime::utc(-1, 12, 31, 23, 59, 59, 999)),
            "event-reminder:e:-0001-12-31T23:59:59.999Z");
  EXPECT_EQ(ReminderNotification::buildId("e", ReminderItemType::event, DateTime::utc(10000, 1, 1)),
            "event-reminder:e:+010000-01-01T00:00:00.000Z");
  // The due time is made local inside the guard, so each zone gives it another wall time, 09:30 in
  // Berlin and 14:00 in Kolkata. The id must still come out in UTC, or one reminder would have
  // several ids.
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "UTC"}) {
    ZoneGuard guard(zone);
    EXPECT_EQ(ReminderNotification::buildId("abc", ReminderItemType::task, kDue.toLocal()),
              "task-reminder:abc:2025-03-04T08:30:00.000Z")
        << zone;
  }
}

TEST(ReminderIdTest, BuiltIdsParseBackToTheTrimmedItem) {
  // Ids that invite a wrong cut: inner colons, tails that read as timestamps, even a whole
  // reminder id. With kDue, "a:2025-03-04T08" continues as "2025-03-04T08:2025-03-04T08:30", which
  // starts like a valid 08:20 but does not last to the end as one timestamp.
  const char* itemIds[] = {"abc",
                           " a:b ",
                           "\tx:2024-01-01 ",
                           "x:2024-01-01T10:00Z",
                           "a:2025-03-04T08",
                           "id:20250304",
                           "12:30",
                           "a::b",
                           "a: :b",
                           "-reminder",
                           "task-reminder:abc:2025-03-04T08:30:00.000Z",
                           "\u00FCn\u00EF:c\u00F8d\u00E9 \U0001F600",
                           "3f2504e0-4f89-41d3-9a0c-0305e82c3301"};
  // Together these cover milliseconds, microseconds, signed years and a local time, which in zones
  // such as Europe/Berlin occurs twice that night.
  const DateTime instants[] = {kDue, DateTime::utc(2025, 3, 4, 8, 30, 0, 0, 250),
                               DateTime::utc(-1, 1, 1), DateTime::utc(10000, 1, 1),
                               DateTime::local(2024, 10, 27, 2, 30)};
  for (ReminderItemType type : kReminderItemTypes) {
    for (const char* itemId : itemIds) {
      for (const DateTime& due : instants) {
        const std::string id = ReminderNotification::buildId(itemId, type, due);
        std::optional<NotificationTarget> target = ReminderNotification::tryParse(id);
        // Must stop the test on failure, since the next lines dereference the target.
        ASSERT_TRUE(target.has_value()) << id;
        EXPECT_EQ(target->itemType(), type) << id;
        EXPECT_EQ(target->itemId(), trimUnicode(itemId)) << id;
      }
    }
  }
  // The one exception: an item id that begins with ":" cannot be told from an empty one.
  EXPECT_EQ(ReminderNotification::tryParse(
                ReminderNotification::buildId(" :30", ReminderItemType::task, kDue)),
            std::nullopt);
}

// Random texts from the pieces of reminder ids: parsing never throws, and whatever parses names an
// item whose own reminder id parses back to it.
TEST(ReminderIdTest, ArbitraryTextNeverBreaksTheParser) {
  // Fragments of timestamps are included so that random joins sometimes form whole ones, and a
  // lone "\xFF" so that the parser also meets invalid UTF-8.
  const char* pieces[] = {"task", "-reminder", ":",          "note",     "event",    " ",
                          "\t",   "abc",       "2025-03-04", "20250304", "T08",      ":30",
                          ":00",  ".000",      ",5",         "Z",        "z",        "+02",
                          ":00",  "-",         "x",          "\xFF",     "\xC3\xA4", "\u00A0"};
  // The fixed seed makes the texts the same on every run with one standard library. Another
  // library may map the numbers to other pieces, which is why each check prints its text.
  std::mt19937 random(20250304);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<size_t> length(0, 14);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    // Even rounds start with a valid prefix so that enough texts get as far as the item id and
    // timestamp; odd rounds leave the start to chance as well.
    std::string text = round % 2 == 0 ? "task-reminder:" : "";
    for (size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
    std::optional<NotificationTarget> target;
    ASSERT_NO_THROW(target = ReminderNotification::tryParse(text)) << text;
    if (!target) continue;
    ++parsed;
    EXPECT_FALSE(target->itemId().empty()) << text;
    // An id that begins with ":" leaves the rest of its reminder id starting with ":", which never
    // names an item (see BuiltIdsParseBackToTheTrimmedItem).
    if (target->itemId().starts_with(':')) continue;
    // A target carries no due time, so any instant will do for the way back, and kDue stands in
    // for the random one.
    EXPECT_EQ(ReminderNotification::tryParse(
                  ReminderNotification::buildId(target->itemId(), target->itemType(), kDue)),
              target)
        << text;
  }
  EXPECT_GT(parsed, 50);  // the pieces do form reminder ids
}

TEST(ReminderIdTest, ItemTypesKeepTheirNamesAndModules) {
  EXPECT_EQ(reminderItemTypeName(ReminderItemType::task), "task");
  EXPECT_EQ(reminderItemTypeName(ReminderItemType::note), "note");
  EXPECT_EQ(reminderItemTypeName(ReminderItemType::event), "event");
  // Pins the number itself, so reordering the types or inserting one before `event` fails here.
  EXPECT_EQ(static_cast<int>(ReminderItemType::event), 2);
  for (ReminderItemType type : kReminderItemTypes) {
    EXPECT_EQ(reminderItemTypeFromName(reminderItemTypeName(type)), type);
  }
  // Names match exactly: neither case nor surrounding blanks are forgiven here, although reminder
  // ids tolerate outer blanks.
  EXPECT_EQ(reminderItemTypeFromName("Task"), std::nullopt);
  EXPECT_EQ(reminderItemTypeFromName(" note"), std::nullopt);
  EXPECT_EQ(appModuleOf(ReminderItemType::task), AppModule::tasks);
  EXPECT_EQ(appModuleOf(ReminderItemType::note), AppModule::notes);
  EXPECT_EQ(appModuleOf(ReminderItemType::event), AppModule::events);
}

TEST(ReminderIdTest, RecordsRefuseAnEmptyId) {
  EXPECT_THROW(NotificationTarget(ReminderItemType::task, ""), std::invalid_argument);
  EXPECT_THROW(SharedActionNotification("", "t", "b", kDue), std::invalid_argument);
  // Only the id is required; an empty body is accepted.
  const SharedActionNotification notice("n1", "Shared", "", kDue);
  EXPECT_EQ(notice.id(), "n1");
  EXPECT_EQ(notice.occurredAt(), kDue);
  const ReminderNotification reminder("", "", "", kDue);  // title and body may be empty
  EXPECT_EQ(reminder.scheduledFor(), kDue);
}

}  // namespace
}  // namespace quorvel::testing
