/*
 * Sync cursors and full-resync times are written to an in-memory preference store and read back,
 * checking both the raw text and the values returned. Keys have the form prefix, account, module,
 * joined by colons, with the account normalized and percent-encoded, so reads and writes meet
 * whatever the spelling of the address. Times are stored in UTC and returned in local time, which
 * is why the fixture fixes the time zone. The last test goes the other way and recovers the
 * accounts from a set of keys.
 */
#include "app/repositories/sync_state_repository.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "app/common/time/time_zone.h"

namespace quorvel::testing {
namespace {

class SyncStateRepositoryTest : public ::testing::Test {
 protected:
  // The sign in "Etc/GMT-2" is inverted by convention, so it lies two hours ahead of UTC.
  // ASSERT_TRUE stops a test whose expected times would otherwise depend on the machine.
  void SetUp() override { ASSERT_TRUE(setDeviceTimeZoneForTesting("Etc/GMT-2")); }  // UTC+2
  void TearDown() override { setDeviceTimeZoneForTesting(""); }

  MemoryPreferenceStore store;
  // Holds a pointer to `store`, which must therefore be declared before it.
  SyncStateRepository repository{&store};
};

TEST_F(SyncStateRepositoryTest, CursorsAreKeptPerAccountAndModuleInUtc) {
  const DateTime cursor = DateTime::local(2024, 5, 1, 10, 15);
  repository.writeCursor(cursor, "tasks", "  Ann.Lee+Work@Example.COM ");

  // The address is trimmed and lowercased before "+" and "@" are escaped, and 10:15 local time
  // becomes 08:15 UTC.
  EXPECT_EQ(store.getString("sync_cursor:ann.lee%2Bwork%40example.com:tasks"),
            "2024-05-01T08:15:00.000Z");
  // Read with the plain spelling of the address, which must lead to the same key as the untidy one
  // used for writing.
  auto read = repository.readCursor("tasks", "ann.lee+work@example.com");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, cursor);
  EXPECT_FALSE(read->isUtc());

  // Three near misses, differing in the module, the account and the kind of time.
  EXPECT_EQ(repository.readCursor("notes", "ann.lee+work@example.com"), std::nullopt);
  EXPECT_EQ(repository.readCursor("tasks", "bob@example.com"), std::nullopt);
  EXPECT_EQ(repository.readLastFullResync("tasks", "ann.lee+work@example.com"), std::nullopt);
}

TEST_F(SyncStateRepositoryTest, FullResyncTimesHaveTheirOwnKeys) {
  // The last argument is 250 microseconds. The text then has six decimals instead of the three
  // seen for the cursor, so nothing is lost on the way back.
  const DateTime time = DateTime::utc(2024, 5, 1, 6, 0, 0, 0, 250);
  repository.writeLastFullResync("calendar_links", time, "Ann@example.com");
  EXPECT_EQ(store.getString("sync_full_resync:ann%40example.com:calendar_links"),
            "2024-05-01T06:00:00.000250Z");
  EXPECT_EQ(repository.readLastFullResync("calendar_links", "ann@example.com"), time.toLocal());
  EXPECT_EQ(repository.readCursor("calendar_links", "ann@example.com"), std::nullopt);
}

TEST_F(SyncStateRepositoryTest, UnreadableValuesReadAsNone) {
  // Text that is no date, a number where text is expected, and empty text: each must read as no
  // value instead of failing.
  store.setString(SyncStateRepository::cursorKey("tasks", "ann@example.com"), "yesterday");
  store.setInt(SyncStateRepository::cursorKey("notes", "ann@example.com"), 1714550400);
  store.setString(SyncStateRepository::fullResyncKey("tasks", "ann@example.com"), "");
  EXPECT_EQ(repository.readCursor("tasks", "ann@example.com"), std::nullopt);
  EXPECT_EQ(repository.readCursor("notes", "ann@example.com"), std::nullopt);
  EXPECT_EQ(repository.readLastFullResync("tasks", "ann@example.com"), std::nullopt);
}

TEST_F(SyncStateRepositoryTest, WithoutAStoreUsesTheProcessWideOne) {
  auto shared = std::make_shared<MemoryPreferenceStore>();
  auto previous = setPreferenceStore(shared);
  SyncStateRepository processWide;
  processWide.writeCursor(DateTime::utc(2024, 1, 1), "profile", "ann@example.com");
  // Restored before the check, so a failure there cannot leave the test store in place for later
  // tests; `shared` still holds what was written.
  setPreferenceStore(previous);
  EXPECT_TRUE(shared->containsKey("sync_cursor:ann%40example.com:profile"));
}

TEST(SyncStateAccountsTest, AccountsAreFoundInTheirKeys) {
  // The first four keys are valid and give three accounts: the first two differ in prefix and
  // letter case but name the same one, and the blanks around bob are trimmed.
  const std::set<std::string> keys = {
      "sync_cursor:ann%40example.com:tasks",
      "sync_full_resync:Ann%40Example.com:all",
      "sync_cursor:%20bob%40example.com%20:notes",
      "sync_cursor:%C3%A9ve%40example.com:events",  // non-ASCII, encoded as UTF-8
      "sync_cursor:carl%40example.com",             // two parts
      "sync_cursor:dan%40example.com:tasks:extra",  // four parts
      "sync_cursors:erin%40example.com:tasks",      // another prefix
      "theme_mode",
      "sync_cursor:%20%20:tasks",  // blank user
      "sync_cursor:fay%4:tasks",   // malformed escape
      "sync_cursor:gus%ZZexample.com:tasks",
      "sync_cursor:%FF%40example.com:tasks",  // not UTF-8
  };
  // The second check uses an address with a colon. It is escaped in the key, so the key still
  // splits into three parts.
  EXPECT_EQ(
      SyncStateRepository::accountsIn(keys),
      (std::set<std::string>{"ann@example.com", "bob@example.com", "\xC3\xA9ve@example.com"}));
  // What the repository writes, it finds again.
  EXPECT_EQ(SyncStateRepository::accountsIn(
                {SyncStateRepository::fullResyncKey("events", " Zoë:Ops@Example.com ")}),
            (std::set<std::string>{"zo\xC3\xAB:ops@example.com"}));
}

}  // namespace
}  // namespace quorvel::testing
