/*
 * Keeps per-user marks of delivered reminders, a reminder cursor and a few notification settings
 * as texts and flags in the preference store. A stored list of marks is parsed entry by entry into
 * an in-memory set, which is changed there and written back whole. Between beginDeliveries and
 * finishDeliveries one user's set stays in run_, and calls for that user use it instead of the
 * stored list. Calls for other users still go to the store.
 */
#include "app/repositories/notification_state_repository.h"

#include <algorithm>

#include "app/common/text/unicode_text.h"
#include "app/common/uuid.h"
#include "app/models/sync_values.h"

namespace quorvel {
namespace {

// Converted to UTC so that the stored text does not depend on the device's time zone.
std::string utcText(const DateTime& time) { return time.toUtc().toIso8601String(); }

std::optional<DateTime> readTime(std::string_view text) {
  return parseNullableDateTime(OrderedJson(std::string(text)));
}

// User key "u1" with the delivered prefix gives "notification_delivered_reminders:u1".
std::string prefixedKey(std::string_view prefix, std::string_view userKey) {
  std::string key(prefix);
  key += ':';
  key += userKey;
  return key;
}

}  // namespace

std::string DeliveredReminderEntry::serialize() const { return id + "|" + utcText(time); }

std::optional<DeliveredReminderEntry> DeliveredReminderEntry::tryParse(std::string_view text) {
  const size_t bar = text.find('|');
  // No bar, nothing before it or nothing after it: "|x", "x|" and "x" are all refused.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == text.size()) return std::nullopt;
  const std::string_view id = trimUnicode(text.substr(0, bar));
  if (id.empty()) return std::nullopt;
  std::optional<DateTime> time = readTime(text.substr(bar + 1));
  if (!time) return std::nullopt;
  return DeliveredReminderEntry{std::string(id), *time};
}

// Entries pass through add, so when an id occurs twice in the list the later one wins. All are
// held against the same instant.
DeliveredReminderSet::DeliveredReminderSet(std::vector<DeliveredReminderEntry> entries) {
  const DateTime now = DateTime::now();
  entries_.reserve(entries.size());
  for (DeliveredReminderEntry& entry : entries) add(entry.time, std::move(entry.id), now);
}

void DeliveredReminderSet::mark(DateTime time, std::string id) {
  add(time, std::move(id), DateTime::now());
}

void DeliveredReminderSet::add(DateTime time, std::string id, const DateTime& now) {
  // A mark dated ahead would otherwise outlast the retention by that much.
  if (time.isAfter(now)) time = now;
  // try_emplace copies the id, so it can still be moved into entries_ below. Marking a, b, a
  // leaves entries_ as "", b, a and positions_ as a=2, b=1. Erasing the old entry instead would
  // shift the later ones and make their positions wrong.
  auto [found, added] = positions_.try_emplace(id, entries_.size());
  if (!added) {
    entries_[found->second].id.clear();
    found->second = entries_.size();
  }
  entries_.push_back({std::move(id), time});
}

std::vector<std::string> DeliveredReminderSet::storedTexts() const {
  const DateTime oldest =
      DateTime::now().subtract(NotificationStateRepository::kDeliveredRetention);
  std::vector<std::string> texts;
  texts.reserve(std::min(positions_.size(), kMaxStored));
  // Newest first, so that the oldest marks are the ones left out.
  for (auto entry = entries_.rbegin(); entry != entries_.rend() && texts.size() < kMaxStored;
       ++entry) {
    // Skipped entries do not count towards kMaxStored. With 10,003 storable marks the first three
    // made are left out, whatever their times, since the order is that of marking.
    if (!entry->id.empty() && entry->id.size() <= kMaxStoredIdBytes &&
        entry->time.isAfter(oldest)) {
      texts.push_back(entry->serialize());
    }
  }
  std::reverse(texts.begin(), texts.end());
  return texts;
}

std::string NotificationStateRepository::deliveredKey(std::string_view userKey) {
  return prefixedKey(kDeliveredPrefix, userKey);
}

std::string NotificationStateRepository::cursorKey(std::string_view userKey) {
  return prefixedKey(kCursorPrefix, userKey);
}

DeliveredReminderSet NotificationStateRepository::readDelivered(const std::string& userKey) const {
  std::vector<DeliveredReminderEntry> entries;
  const DateTime oldest = DateTime::now().subtract(kDeliveredRetention);
  for (const std::string& text :
       store().getStringList(deliveredKey(userKey)).value_or(std::vector<std::string>{})) {
    std::optional<DeliveredReminderEntry> entry = DeliveredReminderEntry::tryParse(text);
    // The comparison is strict: a mark exactly as old as the retention no longer counts.
    if (entry && entry->time.isAfter(oldest)) entries.push_back(std::move(*entry));
  }
  return DeliveredReminderSet(std::move(entries));
}

// The strings are taken by value so that the coroutine frame owns them.
Task<bool> NotificationStateRepository::wasReminderDelivered(std::string id,
                                                             std::string userKey) const {
  if (const DeliveryRun* run = runFor(userKey)) co_return run->marks.contains(id);
  co_return readDelivered(userKey).contains(id);
}

Task<void> NotificationStateRepository::markReminderDelivered(DateTime time, std::string id,
                                                              std::string userKey) {
  if (DeliveryRun* run = runFor(userKey)) {
    run->marks.mark(time, std::move(id));
    // Writes the whole set of the run, including marks from markInRun so far. A mark put only into
    // the store would be overwritten by finishDeliveries.
    store().setStringList(deliveredKey(userKey), run->marks.storedTexts());
    co_return;
  }
  DeliveredReminderSet marks = readDelivered(userKey);
  marks.mark(time, std::move(id));
  store().setStringList(deliveredKey(userKey), marks.storedTexts());
  co_return;
}

// Reading drops expired and unreadable entries, and storedTexts applies the limits on count and id
// length. A run in progress keeps its own set.
Task<void> NotificationStateRepository::pruneDeliveredReminders(std::string userKey) {
  store().setStringList(deliveredKey(userKey), readDelivered(userKey).storedTexts());
  co_return;
}

void NotificationStateRepository::beginDeliveries(std::string userKey) {
  // Read before userKey is moved from. A run already in progress is replaced, along with its
  // unwritten marks.
  DeliveredReminderSet marks = readDelivered(userKey);
  run_ = DeliveryRun{std::move(userKey), std::move(marks)};
}

// Changes memory only, and does nothing without a run.
void NotificationStateRepository::markInRun(std::string id) {
  if (run_) run_->marks.mark(DateTime::now(), std::move(id));
}

Task<void> NotificationStateRepository::finishDeliveries(DateTime cursor) {
  // Without a run the cursor is not written either.
  if (!run_) co_return;
  DeliveryRun run = std::move(*run_);
  // Moving out of an optional leaves it engaged, so it takes the reset to end the run. From here
  // on, calls for this user read the store again.
  run_.reset();
  std::vector<std::pair<std::string, PreferenceValue>> values;
  values.emplace_back(deliveredKey(run.userKey), run.marks.storedTexts());
  values.emplace_back(cursorKey(run.userKey), utcText(cursor));
  store().setAll(std::move(values));
}

Task<std::string> NotificationStateRepository::readOrCreateClientId() {
  if (std::optional<std::string> stored = store().getString(kClientIdKey)) {
    // A blank stored id counts as missing and is replaced. The view points into stored, hence the
    // copy on return.
    std::string_view trimmed = trimUnicode(*stored);
    if (!trimmed.empty()) co_return std::string(trimmed);
  }
  std::string created = newUuidV4();
  store().setString(kClientIdKey, created);
  co_return created;
}

// A missing cursor and an unreadable one both come back as nullopt.
Task<std::optional<DateTime>> NotificationStateRepository::readRemoteReminderCursor(
    std::string userKey) const {
  std::optional<std::string> text = store().getString(cursorKey(userKey));
  co_return text ? readTime(*text) : std::nullopt;
}

// Does not touch a run: finishing one for the same user later replaces this value with its own
// cursor.
Task<void> NotificationStateRepository::writeRemoteReminderCursor(DateTime cursor,
                                                                  std::string userKey) {
  store().setString(cursorKey(userKey), utcText(cursor));
  co_return;
}

Task<void> NotificationStateRepository::writePermissionPromptSnoozedUntil(DateTime time) {
  store().setString(kPromptSnoozedUntilKey, utcText(time));
  co_return;
}

Task<void> NotificationStateRepository::writePermissionPromptSuppressed() {
  store().setBool(kPromptSuppressedKey, true);
  co_return;
}

}  // namespace quorvel
