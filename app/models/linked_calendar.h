#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

struct LinkedCalendarCopyOptions;
struct LinkedCalendarAccountCopyOptions;

// One calendar of a linked account. The sync token and window are this device's state only.
struct LinkedCalendar {
  std::string id;
  std::string name;
  bool isSelected = false;
  bool supportsWrite = false;
  std::optional<int64_t> colorKey;
  bool isPrimary = false;
  // Empty: none.
  std::string syncToken;
  std::optional<DateTime> syncWindowStart;
  std::optional<DateTime> syncWindowEnd;

  LinkedCalendar copyWith(const LinkedCalendarCopyOptions& options) const;
  // A token is held and the stored window covers the one to read.
  bool canSyncIncrementally(const DateTime& windowStart, const DateTime& windowEnd) const;

  OrderedJson toSyncJson() const;
  // `previous`: the calendar of that id held before, whose sync state survives.
  static LinkedCalendar fromSyncJson(const OrderedJson& row, const LinkedCalendar* previous);

  friend bool operator==(const LinkedCalendar&, const LinkedCalendar&) = default;
};

struct LinkedCalendarCopyOptions {
  std::optional<bool> isSelected{};
  std::optional<int64_t> colorKey{};
  std::optional<std::string> syncToken{};
  std::optional<DateTime> syncWindowStart{};
  std::optional<DateTime> syncWindowEnd{};
  bool clearColorKey = false;
  // Empty token and no window, whatever is given.
  bool clearSyncState = false;
};

inline constexpr const char* kCalendarProviderGoogle = "google";
inline constexpr const char* kCalendarProviderIcal = "ical";

// A linked Google account or subscribed iCalendar feed (box "events_calendar_accounts").
// The token fields live in memory only: the adapter always stores them empty, the secret service
// keeps them. The repository keeps the feed address there too, and out of the box.
struct LinkedCalendarAccount : vurn::VurnObject, SyncStamp {
  std::string id;
  // "google" or "ical".
  std::string providerKind;
  std::string displayName;
  std::string accountLabel;
  std::string oauthClientId;
  std::string accessToken;
  std::string refreshToken;
  std::optional<DateTime> accessTokenExpiresAt;
  std::string iCalendarUrl;
  std::vector<LinkedCalendar> calendars;
  std::optional<DateTime> authorizationLostAt;

  // Each given value replaces the old one; stamps nothing.
  std::shared_ptr<LinkedCalendarAccount> copyWith(
      const LinkedCalendarAccountCopyOptions& options) const;

  bool isGoogle() const;
  bool hasLocalCredentials() const;
  bool needsLocalAuthorization() const { return !hasLocalCredentials(); }

  // The row for the server: no client id, tokens, expiry, sync marker or calendar sync state.
  OrderedJson toSyncJson() const;
  // `local`: the account of that id held on this device, whose secrets and device state survive
  // unless the row is a deletion.
  static std::shared_ptr<LinkedCalendarAccount> fromSyncJson(const OrderedJson& row,
                                                             const LinkedCalendarAccount* local,
                                                             const DateTime& syncMarker);
};

struct LinkedCalendarAccountCopyOptions {
  std::optional<std::string> accessToken{};
  std::optional<std::string> refreshToken{};
  std::optional<DateTime> accessTokenExpiresAt{};
  std::optional<DateTime> authorizationLostAt{};
  std::optional<std::vector<LinkedCalendar>> calendars{};
  std::optional<DateTime> deletedAt{};
  std::optional<DateTime> syncedAt{};
  std::optional<DateTime> updatedAt{};
  std::optional<int64_t> version{};
  bool clearAccessTokenExpiry = false;
  bool clearAuthorizationLost = false;
  bool clearDeletedAt = false;
};

}  // namespace quorvel
