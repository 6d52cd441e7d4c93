#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/common/time/date_time.h"
#include "app/models/app_module.h"

namespace quorvel {

// One row of the trash: a deleted task, note, document or event.
class TrashedItem {
 public:
  // The purge time follows from the deletion time. Throws std::range_error when that lies beyond
  // the range of DateTime.
  TrashedItem(AppModule module, std::string id, std::string title, DateTime deletedAt,
              std::optional<DateTime> syncedAt);

  AppModule module() const { return module_; }
  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const DateTime& deletedAt() const { return deletedAt_; }
  // When the item is purged for good: the retention period after its deletion.
  const DateTime& purgeAt() const { return purgeAt_; }
  // The item's sync marker; tells whether the deletion has reached the server.
  const std::optional<DateTime>& syncedAt() const { return syncedAt_; }

  // Time left until the purge from now, zero once it has passed.
  std::chrono::microseconds remaining() const;

  friend bool operator==(const TrashedItem&, const TrashedItem&) = default;

 private:
  AppModule module_;
  std::string id_;
  std::string title_;
  DateTime deletedAt_;
  DateTime purgeAt_;
  std::optional<DateTime> syncedAt_;
};

}  // namespace quorvel
