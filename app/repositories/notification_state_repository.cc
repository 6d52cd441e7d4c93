#include "app/repositories/notification_state_repository.h"

#include <algorithm>

#include "app/common/text/unicode_text.h"
#include "app/common/uuid.h"
#include "app/models/sync_values.h"

namespace quorvel {
namespace {

std::string utcText(const DateTime& time) { return time.toUtc().toIso8601String(); }

std::optional<DateTime> readTime(std::string_view text) {
  return parseNullableDateTime(OrderedJson(std::string(text)));
}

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
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == text.size()) return std::nullopt;
  const std::string_view id = trimUnicode(text.substr(0, bar));
  if (id.empty()) return std::nullopt;
  std::optional<DateTime> time = readTime(text.substr(bar + 1));
  if (!time) return std::nullopt;
  return DeliveredReminderEntry{std::string(id), *time};
}

DeliveredReminderSet::DeliveredReminderSet(std::vector<DeliveredReminderEntry> entries) {
  entries_.reserve(entries.size());
  for (DeliveredReminderEntry& entry : entries) mark(entry.time, std::move(entry.id));
}

void DeliveredReminderSet::mark(DateTime time, std::string id) {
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
  texts.reserve(positions_.size());
  for (const DeliveredReminderEntry& entry : entries_) {
    if (!entry.id.empty() && entry.time.isAfter(oldest)) texts.push_back(entry.serialize());
  }
  return texts;
}

std::string NotificationStateRepository::deliveredKey(std::string_view userKey) {
  return prefixedKey(kDeliveredPrefix, userKey);
}

std::string NotificationStateRepository::cursorKey(std::string_view userKey) {
  return prefixedKey(kCursorPrefix, userKey);
}

std::vector<DeliveredReminderEntry> NotificationStateRepository::readDeliveredEntries(
    const std::string& userKey) const {
  std::vector<DeliveredReminderEntry> entries;
  const DateTime oldest = DateTime::now().subtract(kDeliveredRetention);
  for (const std::string& text :
       store().getStringList(deliveredKey(userKey)).value_or(std::vector<std::string>{})) {
    std::optional<DeliveredReminderEntry> entry = DeliveredReminderEntry::tryParse(text);
    if (entry && entry->time.isAfter(oldest)) entries.push_back(std::move(*entry));
  }
  return entries;
}

void NotificationStateRepository::writeDeliveredEntries(
    const std::string& userKey, const std::vector<DeliveredReminderEntry>& entries) {
  std::vector<std::string> texts;
  texts.reserve(entries.size());
  for (const DeliveredReminderEntry& entry : entries) texts.push_back(entry.serialize());
  store().setStringList(deliveredKey(userKey), std::move(texts));
}

Task<bool> NotificationStateRepository::wasReminderDelivered(std::string id,
                                                             std::string userKey) const {
  if (const DeliveryRun* run = runFor(userKey)) co_return run->marks.contains(id);
  const std::vector<DeliveredReminderEntry> entries = readDeliveredEntries(userKey);
  co_return std::any_of(entries.begin(), entries.end(),
                        [&](const DeliveredReminderEntry& entry) { return entry.id == id; });
}

Task<void> NotificationStateRepository::markReminderDelivered(DateTime time, std::string id,
                                                              std::string userKey) {
  if (DeliveryRun* run = runFor(userKey)) {
    run->marks.mark(time, std::move(id));
    store().setStringList(deliveredKey(userKey), run->marks.storedTexts());
    co_return;
  }
  std::vector<DeliveredReminderEntry> entries = readDeliveredEntries(userKey);
  std::erase_if(entries, [&](const DeliveredReminderEntry& entry) { return entry.id == id; });
  entries.push_back({std::move(id), time});
  writeDeliveredEntries(userKey, entries);
  co_return;
}

Task<void> NotificationStateRepository::pruneDeliveredReminders(std::string userKey) {
  writeDeliveredEntries(userKey, readDeliveredEntries(userKey));
  co_return;
}

void NotificationStateRepository::beginDeliveries(std::string userKey) {
  DeliveredReminderSet marks(readDeliveredEntries(userKey));
  run_ = DeliveryRun{std::move(userKey), std::move(marks)};
}

void NotificationStateRepository::markInRun(DateTime time, std::string id) {
  if (run_) run_->marks.mark(time, std::move(id));
}

Task<void> NotificationStateRepository::finishDeliveries(DateTime cursor) {
  if (!run_) co_return;
  DeliveryRun run = std::move(*run_);
  run_.reset();
  std::vector<std::pair<std::string, PreferenceValue>> values;
  values.emplace_back(deliveredKey(run.userKey), run.marks.storedTexts());
  values.emplace_back(cursorKey(run.userKey), utcText(cursor));
  store().setAll(std::move(values));
}

Task<std::string> NotificationStateRepository::readOrCreateClientId() {
  if (std::optional<std::string> stored = store().getString(kClientIdKey)) {
    std::string_view trimmed = trimUnicode(*stored);
    if (!trimmed.empty()) co_return std::string(trimmed);
  }
  std::string created = newUuidV4();
  store().setString(kClientIdKey, created);
  co_return created;
}

Task<std::optional<DateTime>> NotificationStateRepository::readRemoteReminderCursor(
    std::string userKey) const {
  std::optional<std::string> text = store().getString(cursorKey(userKey));
  co_return text ? readTime(*text) : std::nullopt;
}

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
