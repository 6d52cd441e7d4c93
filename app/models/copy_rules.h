#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <utility>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"

namespace quorvel {

// The copy rule of a nullable field: none when its clearing flag is set, else the given value,
// else the old one.
template <typename T>
std::optional<T> clearedOrGiven(bool clear, const std::optional<T>& given,
                                const std::optional<T>& old) {
  if (clear) return std::nullopt;
  return given ? given : old;
}

// The colour and project of an item's copy (made from the old item), by that rule.
template <typename R, typename Options>
void applyColorAndProject(R& copy, const Options& o) {
  copy.backgroundColorKey =
      clearedOrGiven(o.clearBackgroundColor, o.backgroundColorKey, copy.backgroundColorKey);
  copy.projectId = clearedOrGiven(o.clearProject, o.projectId, copy.projectId);
}

// Stored records are never changed where they are held: a change edits a copy (this, or a
// record's own copyWith) and puts the copy. Until then the stored record, and every holder of
// it, keeps the old values.
template <typename R, typename Edit>
requires std::invocable<Edit&, R&> std::shared_ptr<R> editedCopy(const R& record, Edit&& edit) {
  auto copy = std::make_shared<R>(record);
  edit(*copy);
  return copy;
}

// As editedCopy for a synced record, stamped as a local edit at `now`.
template <typename R, typename Edit>
requires std::derived_from<R, SyncStamp> && std::invocable<Edit&, R&> std::shared_ptr<R>
touchedCopy(const R& record, Edit&& edit, const DateTime& now = DateTime::now()) {
  auto copy = editedCopy(record, std::forward<Edit>(edit));
  copy->touch(now);
  return copy;
}

}  // namespace quorvel
