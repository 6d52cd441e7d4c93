#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

// Per account and sync module: the cursor of the last successful exchange and when the last full
// resync completed, kept in the preference store under "sync_cursor:<user>:<module>" and
// "sync_full_resync:<user>:<module>" as UTC ISO-8601 texts. The user part is the e-mail trimmed,
// lower-cased and percent-encoded, so cursors of accounts sharing a device never mix. Holds no
// state; the sync engine is its only writer. The operations complete at once (the preference store
// answers from memory and writes to disk later) but are awaitable like every other store.
class SyncStateRepository {
 public:
  static constexpr std::string_view kCursorPrefix = "sync_cursor";
  static constexpr std::string_view kFullResyncPrefix = "sync_full_resync";
  // Earlier versions recorded one full resync for every module under this name; it is read as a
  // fallback and never written.
  static constexpr std::string_view kAllModules = "all";

  // Null: the process-wide store, looked up at every call.
  explicit SyncStateRepository(std::shared_ptr<PreferenceStore> store = nullptr)
      : store_(std::move(store)) {}

  // None when nothing is stored or the text is not a date-time (the next exchange then runs
  // without a cursor). Local time.
  Task<std::optional<DateTime>> readCursor(std::string module, std::string email) const;
  Task<void> writeCursor(DateTime cursor, std::string module, std::string email);
  Task<std::optional<DateTime>> readLastFullResync(std::string module, std::string email) const;
  Task<void> writeLastFullResync(std::string module, DateTime time, std::string email);

  // The e-mails (trimmed, lower-cased) that have sync state among `keys`.
  static std::set<std::string> accountsIn(const std::set<std::string>& keys);

  static std::string cursorKey(std::string_view module, std::string_view email);
  static std::string fullResyncKey(std::string_view module, std::string_view email);

 private:
  PreferenceStore& store() const { return store_ ? *store_ : preferenceStore(); }
  std::optional<DateTime> readTime(const std::string& key) const;

  std::shared_ptr<PreferenceStore> store_;
};

}  // namespace quorvel
