#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/common/time/date_time.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

// Per account and sync module: the cursor of the last successful exchange and when the last full
// resync completed, kept in the preference store under "sync_cursor:<user>:<module>" and
// "sync_full_resync:<user>:<module>" as UTC ISO-8601 texts. The user part is the e-mail trimmed,
// lower-cased and percent-encoded, so cursors of accounts sharing a device never mix. Holds no
// state; the sync engine is its only writer. The preference store answers from memory, so the
// operations are synchronous.
class SyncStateRepository {
 public:
  static constexpr std::string_view kCursorPrefix = "sync_cursor";
  static constexpr std::string_view kFullResyncPrefix = "sync_full_resync";
  // Earlier versions recorded one full resync for every module under this name; it is read as a
  // fallback and never written.
  static constexpr std::string_view kAllModules = "all";

  // Null: the process-wide store, looked up at every call.
  explicit SyncStateRepository(PreferenceStore* store = nullptr) : store_(store) {}

  // None when nothing is stored or the text is not a date-time (the next exchange then runs
  // without a cursor). Local time.
  std::optional<DateTime> readCursor(std::string_view module, std::string_view email) const;
  void writeCursor(const DateTime& cursor, std::string_view module, std::string_view email);
  std::optional<DateTime> readLastFullResync(std::string_view module, std::string_view email) const;
  void writeLastFullResync(std::string_view module, const DateTime& time, std::string_view email);

  // The e-mails (trimmed, lower-cased) that have sync state among `keys`.
  static std::set<std::string> accountsIn(const std::set<std::string>& keys);

  static std::string cursorKey(std::string_view module, std::string_view email);
  static std::string fullResyncKey(std::string_view module, std::string_view email);

 private:
  PreferenceStore& store() const { return store_ != nullptr ? *store_ : preferenceStore(); }
  std::optional<DateTime> readTime(const std::string& key) const;

  PreferenceStore* store_;
};

}  // namespace quorvel
