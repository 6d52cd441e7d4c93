/*
 * Checks when a trashed item is to be purged and how long it has left, under a fixed zone and
 * clock.
 */
#include "app/models/trashed_item.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/time/time_zone.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

TEST(TrashedItemTest, PurgeIsSixCalendarMonthsAfterDeletion) {
  ZoneGuard zone("Europe/Berlin");
  const DateTime deletedAt = DateTime::local(2024, 8, 31, 10);
  ScopedFakeTime time(DateTime::local(2024, 9, 1, 10).microsecondsSinceEpoch());
  const TrashedItem item(AppModule::notes, "n1", "Groceries", deletedAt, std::nullopt);
  // Six months from 31 August would be 31 February, so the day is cut to the 28th. The local hour
  // stays 10 although summer time has ended in between.
  EXPECT_EQ(item.purgeAt(), DateTime::local(2025, 2, 28, 10));
  EXPECT_EQ(item.remaining(), item.purgeAt().difference(DateTime::now()));

  time.clock().setNowMicroseconds(item.purgeAt().microsecondsSinceEpoch() - 1);
  EXPECT_EQ(item.remaining(), 1us);
  time.clock().setNowMicroseconds(item.purgeAt().microsecondsSinceEpoch());
  EXPECT_EQ(item.remaining(), 0us);
  // After the purge time the remainder stays at zero and does not turn negative.
  time.advance(24h);
  EXPECT_EQ(item.remaining(), 0us);
}

}  // namespace
}  // namespace quorvel::testing
