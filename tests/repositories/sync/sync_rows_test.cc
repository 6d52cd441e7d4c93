/*
 * Checks how values from sync rows become record fields: text cut to a limit, lists of times, days
 * against points in time, the due day of a record, and ids with padding around them. The functions
 * are called directly, with no backend or stored module. The device time zone is fixed for the
 * tests, because local midnight decides whether a value is read as a day.
 */
#include "app/repositories/sync/sync_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/models/linked_calendar.h"
#include "app/repositories/sync/sync_exchange.h"

#include "app/common/text/utf16.h"
#include "app/common/time/time_zone.h"

namespace quorvel::testing {
namespace {

class SyncRowsTest : public ::testing::Test {
 protected:
  // The expected values rest on this zone: in May Berlin is two hours ahead of UTC, so 10:00Z
  // becomes 12:00 local.
  void SetUp() override { ASSERT_TRUE(setDeviceTimeZoneForTesting("Europe/Berlin")); }
  void TearDown() override { setDeviceTimeZoneForTesting(""); }
};

TEST_F(SyncRowsTest, TextsAreCutInUtf16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  struct Case {
    std::string text;
    size_t limit;
    std::string sent;
  };
  const std::vector<Case> cases = {
      {std::string(300, 'x'), 255, std::string(255, 'x')},
      {std::string(255, 'x'), 255, std::string(255, 'x')},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},  // "été": one unit per letter, not per byte
      {"ab" + emoji, 4, "ab" + emoji},
      {"ab" + emoji, 3, "ab"},  // never half of a pair
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(syncSafeText(c.text, c.limit), c.sent) << c.text.size() << " / " << c.limit;
  }
  // No limit is given, so the default of 255 applies: 300 units go in, and 100 times "a" with 155
  // times "b" remain.
  EXPECT_EQ(utf16Length(syncSafeText(std::string(100, 'a') + std::string(200, 'b'))), 255u);
}

TEST_F(SyncRowsTest, DateTimeListsAndDayOrDateTime) {
  // Two of the five entries survive. Unreadable text, null and a number are dropped without
  // failing the list, and the padded entry is trimmed before it is parsed.
  EXPECT_EQ(
      readDateTimeList(OrderedJson::parse(R"(["2024-05-01T10:00:00Z", "no", null, 5,
                                                     " 2024-05-02T12:00:00.000+02:00 "])")),
      (std::vector<DateTime>{DateTime::local(2024, 5, 1, 12), DateTime::local(2024, 5, 2, 12)}));
  // A bare text is not a list, so it gives an empty result even though it would parse as a time.
  EXPECT_TRUE(readDateTimeList("2024-05-01T10:00:00Z").empty());

  // A valid day wins over the time beside it and becomes local midnight. 30 February does not
  // exist, so the next check falls back to the time.
  EXPECT_EQ(parseDayOrDateTime("2024-05-03", "2024-05-01T10:00:00Z"), DateTime::local(2024, 5, 3));
  EXPECT_EQ(parseDayOrDateTime("2024-02-30", "2024-05-01T10:00:00Z"),
            DateTime::local(2024, 5, 1, 12));
  EXPECT_EQ(parseDayOrDateTime(nullptr, nullptr), std::nullopt);
}

TEST_F(SyncRowsTest, DueDayFromARow) {
  const DateTime midnight = DateTime::local(2024, 5, 1);
  const DateTime timed = DateTime::local(2024, 5, 1, 9, 30);
  struct Case {
    const char* name;
    OrderedJson rowDay;
    std::optional<DateTime> rowDue;
    // Tells a row whose day key is null from a row without the key, which rowDay alone cannot
    // show.
    bool rowHasDayKey;
    std::optional<DateTime> localDue;
    std::optional<std::string> localDay;
    std::optional<std::string> expected;
  };
  // Without a day key, a due time at local midnight is read as a day, while a null key says the
  // due is timed. When row and local due are the same moment, the local choice stays, whether that
  // is a day text or none. The 300 microseconds fall within one millisecond and so still count as
  // the same moment.
  const std::vector<Case> cases = {
      {"a valid day text wins", " 2024-05-07 ", timed, true, std::nullopt, std::nullopt,
       "2024-05-07"},
      {"no due date", nullptr, std::nullopt, true, midnight, "2024-05-01", std::nullopt},
      {"same moment keeps the local text", nullptr, midnight, true,
       midnight.add(std::chrono::microseconds(300)), "2024-05-01", "2024-05-01"},
      {"same moment keeps a timed local due", nullptr, midnight, false, midnight, std::nullopt,
       std::nullopt},
      {"no day key: midnight is a day", nullptr, midnight, false, std::nullopt, std::nullopt,
       "2024-05-01"},
      {"no day key: a time is no day", nullptr, timed, false, std::nullopt, std::nullopt,
       std::nullopt},
      {"day key null: stays timed", nullptr, midnight, true, std::nullopt, std::nullopt,
       std::nullopt},
      {"invalid day text", "2024-02-30", midnight, true, timed, "2024-05-01", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dueDayFromSync(c.rowDay, c.rowDue, c.rowHasDayKey, c.localDue, c.localDay),
              c.expected)
        << c.name;
  }
}

// The exchange finds the local record by the row's id and the reader writes that id into the new
// record: both must trim alike, or a padded id stores a second record beside the first.
TEST_F(SyncRowsTest, APaddedRowIdReplacesTheRecordItNames) {
  const DateTime marker = DateTime::utc(2024, 6, 1);
  // The padding includes a no-break space, an ideographic space and a byte order mark, so trimming
  // only ASCII blanks would fail here.
  for (const std::string padded : {" acc ", "\tacc\n", "\u00a0acc\u3000", "\ufeffacc\ufeff"}) {
    std::map<std::string, std::shared_ptr<const LinkedCalendarAccount>> box;
    auto local = std::make_shared<LinkedCalendarAccount>();
    local->id = "acc";
    // The row carries no token. The value can only survive if the local record was found and
    // handed to the reader.
    local->accessToken = "kept";
    local->syncedAt = DateTime::utc(2024, 1, 1);
    // updatedAt equals syncedAt, so nothing is pending locally and the row is free to replace the
    // record.
    local->updatedAt = *local->syncedAt;
    box[local->id] = local;

    SyncCollection<LinkedCalendarAccount> accounts{
        .find = [&box](const std::string& id) -> std::shared_ptr<const LinkedCalendarAccount> {
          auto found = box.find(id);
          return found == box.end() ? nullptr : found->second;
        },
        .read =
            [&marker](const OrderedJson& row,
                      const std::shared_ptr<const LinkedCalendarAccount>& held) {
              // The reader gets a raw pointer to the held record, null when none was found under
              // the row's id.
              return LinkedCalendarAccount::fromSyncJson(row, held.get(), marker);
            },
        .store =
            [&box](const std::shared_ptr<LinkedCalendarAccount>& account) {
              // Files the record under the id the reader gave it, so an untrimmed id would show up
              // as a second key in the box.
              box[account->id] = account;
            }};
    OrderedJson rows = {{{"id", padded}, {"display_name", "Ana"}, {"version", 2}}};
    auto stored = applySyncRows(rows, accounts, marker, nullptr);

    ASSERT_EQ(stored.size(), 1u) << padded;
    EXPECT_EQ(box.size(), 1u) << padded;
    EXPECT_EQ(box.at("acc")->displayName, "Ana") << padded;
    EXPECT_EQ(box.at("acc")->accessToken, "kept") << padded;
    std::set<std::string> serverIds;
    // The collected ids must be trimmed in the same way. With padding left in, a comparison with
    // local ids would take "acc" for a record the server no longer lists.
    ASSERT_TRUE(collectSyncRowIds(rows, serverIds));
    EXPECT_EQ(serverIds, std::set<std::string>{"acc"}) << padded;
  }
}

}  // namespace
}  // namespace quorvel::testing
