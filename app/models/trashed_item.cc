/*
 * Fixes an item's purge time once, at construction, from its deletion time; the time left is then
 * measured against the clock anew on each call, so two calls can differ.
 */
#include "app/models/trashed_item.h"

#include "app/common/retention.h"

namespace quorvel {

TrashedItem::TrashedItem(AppModule module, std::string id, std::string title, DateTime deletedAt,
                         std::optional<DateTime> syncedAt)
    : module_(module),
      id_(std::move(id)),
      title_(std::move(title)),
      deletedAt_(deletedAt),
      purgeAt_(addCalendarMonths(deletedAt)),
      syncedAt_(syncedAt) {}

std::chrono::microseconds TrashedItem::remaining() const {
  const std::chrono::microseconds left = purgeAt_.difference(DateTime::now());
  return left.count() < 0 ? std::chrono::microseconds(0) : left;
}

}  // namespace quorvel
