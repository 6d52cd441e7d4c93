#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/linked_calendar.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

namespace vurn {
class VurnImpl;
class BoxImpl;
}  // namespace vurn

class PlatformSecureStore;
class PreferenceStore;

using StoredCalendarAccount = std::shared_ptr<const LinkedCalendarAccount>;

// The linked calendar accounts (box "events_calendar_accounts"), exchanged as the sync module
// "calendar_links". Google tokens and feed addresses live in the secure store and in memory only:
// every record written to the box carries them empty, the account id being the reference. A feed
// address the secure store can keep for this process only stays in the box, or it would be lost. Device state (tokens, expiry, read cursors) is never a
// change to sync.
class CalendarIntegrationsRepository : public CommonRepository {
 public:
  static const BoxDescriptor kBox;
  static constexpr const char* kSyncPath = "api/sync/calendar-links";
  static constexpr std::string_view kLastSyncAtKey = "events_external_calendar_last_sync_at";
  static constexpr std::string_view kDefaultTargetKey = "events_external_calendar_default_target";

  CalendarIntegrationsRepository(vurn::VurnImpl& store, PlatformSecureStore& secrets,
                                 PreferenceStore& preferences,
                                 std::unique_ptr<BackendApiService> api);
  // Null: the process-wide secure store and preferences, as they are at each use.
  explicit CalendarIntegrationsRepository(vurn::VurnImpl& store,
                                          PlatformSecureStore* secrets = nullptr,
                                          PreferenceStore* preferences = nullptr);

  // "calendar_tokens_" and the lower-case hex SHA-1 of the account id.
  static std::string tokenKeyFor(const std::string& accountId);
  // "calendar_feed_" and the lower-case hex SHA-1 of the account id.
  static std::string feedKeyFor(const std::string& accountId);

  // Opens the box and loads the tokens and feed addresses; those left in older records move to the
  // secure store, and the box is compacted so that no older frame still holds them.
  Task<void> init();
  // Live accounts with their tokens, by provider kind, then lower-cased display name.
  std::vector<StoredCalendarAccount> getAccounts() const;
  // A change by the user or by linking: a new version, pending upload.
  Task<StoredCalendarAccount> saveAccount(LinkedCalendarAccount account);
  // What a linked-calendar pass ended with; null when the account went away meanwhile.
  Task<StoredCalendarAccount> saveDeviceState(LinkedCalendarAccount ended,
                                              LinkedCalendarAccount started);
  Task<void> deleteAccount(std::string id);
  // The linked calendars whose change waits for the upload.
  size_t pendingUploadCount() const;
  Task<DateTime> synchronize(std::string token, std::string tokenType,
                             std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled);
  Task<void> pruneDeletedData(DateTime now);
  Task<void> clearLocalData();

  std::optional<DateTime> readLastSyncAt() const;
  void writeLastSyncAt(const DateTime& at);
  // "quorvel" when nothing (or only blanks) is stored.
  std::string readDefaultTargetId() const;
  void writeDefaultTargetId(std::string_view id);

  // Google accounts whose secure-store entry exists but could not be read at start-up.
  const std::set<std::string>& accountIdsAwaitingKeystore() const { return awaiting_; }

 private:
  struct GoogleTokens {
    std::string accessToken;
    std::string refreshToken;
    bool empty() const;
  };

  vurn::BoxImpl& box() const;
  PlatformSecureStore& secrets() const;
  PreferenceStore& preferences() const;
  StoredCalendarAccount stored(const std::string& id) const;
  // A copy with the tokens this process knows (empty when none).
  StoredCalendarAccount withTokens(const LinkedCalendarAccount& account) const;
  // The one way into the box: tokens stripped, and kept or removed as the account says.
  Task<StoredCalendarAccount> store(LinkedCalendarAccount account);
  void putStripped(const LinkedCalendarAccount& account);
  Task<void> removeTokens(std::string id);
  // Reads the feed address of a live feed account; moves one an older record holds. True when
  // it moved one.
  Task<bool> loadFeedAddress(const LinkedCalendarAccount& account);

  vurn::VurnImpl& store_;
  PlatformSecureStore* secrets_;
  PreferenceStore* preferences_;
  vurn::BoxImpl* box_ = nullptr;
  std::map<std::string, GoogleTokens> tokens_;
  std::map<std::string, std::string> feedUrls_;
  std::set<std::string> awaiting_;
};

}  // namespace quorvel
