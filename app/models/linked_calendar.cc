/*
 * Makes changed copies of linked accounts and their calendars, and converts both to and from
 * server rows. An account row nests its calendar rows, so each account conversion runs the
 * calendar conversion per element. Outgoing rows leave out tokens and sync windows; on the way in
 * these are taken over from the account held locally, calendars being matched by id, unless the
 * row is a deletion.
 */
#include "app/models/linked_calendar.h"

#include "app/common/text/unicode_text.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"

namespace quorvel {

namespace {

const OrderedJson& calendarMember(const OrderedJson& row, const char* key) {
  // Static, because the function returns a reference: a missing key or a non-object row must still
  // yield something that outlives the call. Otherwise the result points into the row, which has to
  // stay alive while it is used.
  static const OrderedJson kNull;
  if (!row.is_object()) return kNull;
  auto it = row.find(key);
  return it == row.end() ? kNull : *it;
}

std::string textOrEmpty(const OrderedJson& value) { return readNullableString(value).value_or(""); }

// Only a JSON true counts; null, 1 and the text "true" all read as false.
bool isTrueValue(const OrderedJson& value) { return value.is_boolean() && value.get<bool>(); }

OrderedJson jsonOrNull(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson();
}

}  // namespace

LinkedCalendar LinkedCalendar::copyWith(const LinkedCalendarCopyOptions& o) const {
  LinkedCalendar copy = *this;
  if (o.isSelected) copy.isSelected = *o.isSelected;
  copy.colorKey = clearedOrGiven(o.clearColorKey, o.colorKey, colorKey);
  // Token and window go together, since a token is only usable with the window it belongs to. Sync
  // values given in the same options are ignored.
  if (o.clearSyncState) {
    copy.syncToken.clear();
    copy.syncWindowStart = std::nullopt;
    copy.syncWindowEnd = std::nullopt;
  } else {
    // Each part is replaced separately, so a caller that passes a new token without its window
    // leaves the old window in place for canSyncIncrementally to judge by.
    if (o.syncToken) copy.syncToken = *o.syncToken;
    if (o.syncWindowStart) copy.syncWindowStart = o.syncWindowStart;
    if (o.syncWindowEnd) copy.syncWindowEnd = o.syncWindowEnd;
  }
  return copy;
}

bool LinkedCalendar::canSyncIncrementally(const DateTime& windowStart,
                                          const DateTime& windowEnd) const {
  // The token or either bound missing rules out an incremental read.
  if (syncToken.empty() || !syncWindowStart || !syncWindowEnd) return false;
  // Equal bounds count as covered: a stored window of 1 to 31 March covers 1 to 31 March and 5 to
  // 20 March, but not 5 March to 1 April.
  return !windowStart.isBefore(*syncWindowStart) && !windowEnd.isAfter(*syncWindowEnd);
}

OrderedJson LinkedCalendar::toSyncJson() const {
  OrderedJson row = OrderedJson::object();
  row["id"] = id;
  row["name"] = syncSafeText(name);
  row["is_selected"] = isSelected;
  row["supports_write"] = supportsWrite;
  // No colour is written as an explicit null, so the key is present in every row.
  row["color_key"] = colorKey ? OrderedJson(*colorKey) : OrderedJson();
  row["is_primary"] = isPrimary;
  return row;
}

LinkedCalendar LinkedCalendar::fromSyncJson(const OrderedJson& row,
                                            const LinkedCalendar* previous) {
  LinkedCalendar calendar;
  // A row without a readable id still gives a calendar, with an empty id.
  calendar.id = readSyncRowId(row).value_or("");
  calendar.name = textOrEmpty(calendarMember(row, "name"));
  calendar.isSelected = isTrueValue(calendarMember(row, "is_selected"));
  calendar.supportsWrite = isTrueValue(calendarMember(row, "supports_write"));
  calendar.colorKey = readNullableInt(calendarMember(row, "color_key"));
  calendar.isPrimary = isTrueValue(calendarMember(row, "is_primary"));
  // Without a previous calendar the token stays empty, so canSyncIncrementally refuses until sync
  // state has been stored.
  if (previous != nullptr) {
    calendar.syncToken = previous->syncToken;
    calendar.syncWindowStart = previous->syncWindowStart;
    calendar.syncWindowEnd = previous->syncWindowEnd;
  }
  return calendar;
}

std::shared_ptr<LinkedCalendarAccount> LinkedCalendarAccount::copyWith(
    const LinkedCalendarAccountCopyOptions& o) const {
  // Starts from a full copy, so what the options cannot name, such as id, provider and feed
  // address, carries over.
  auto copy = std::make_shared<LinkedCalendarAccount>(*this);
  if (o.accessToken) copy->accessToken = *o.accessToken;
  if (o.refreshToken) copy->refreshToken = *o.refreshToken;
  copy->accessTokenExpiresAt =
      clearedOrGiven(o.clearAccessTokenExpiry, o.accessTokenExpiresAt, accessTokenExpiresAt);
  copy->authorizationLostAt =
      clearedOrGiven(o.clearAuthorizationLost, o.authorizationLostAt, authorizationLostAt);
  copy->deletedAt = clearedOrGiven(o.clearDeletedAt, o.deletedAt, deletedAt);
  if (o.calendars) copy->calendars = *o.calendars;
  // The marker can be replaced but not removed here, as the options have no clearing flag for it.
  if (o.syncedAt) copy->syncedAt = o.syncedAt;
  if (o.updatedAt) copy->updatedAt = *o.updatedAt;
  if (o.version) copy->version = *o.version;
  return copy;
}

bool LinkedCalendarAccount::isGoogle() const { return providerKind == kCalendarProviderGoogle; }

bool LinkedCalendarAccount::hasLocalCredentials() const {
  // A feed needs only its address. Any other provider kind is judged by its tokens, where a
  // refresh token alone is enough; blank text counts as absent.
  if (providerKind == kCalendarProviderIcal) return !trimUnicode(iCalendarUrl).empty();
  return !trimUnicode(accessToken).empty() || !trimUnicode(refreshToken).empty();
}

OrderedJson LinkedCalendarAccount::toSyncJson() const {
  OrderedJson row = OrderedJson::object();
  row["id"] = id;
  row["provider_kind"] = providerKind;
  row["display_name"] = syncSafeText(displayName);
  row["account_label"] = syncSafeText(accountLabel);
  row["ical_url"] = iCalendarUrl;
  OrderedJson rows = OrderedJson::array();
  for (const auto& calendar : calendars) rows.push_back(calendar.toSyncJson());
  row["calendars"] = std::move(rows);
  row["created_at"] = *toIsoString(createdAt);
  row["updated_at"] = *toIsoString(updatedAt);
  row["deleted_at"] = jsonOrNull(toIsoString(deletedAt));
  row["version"] = version;
  return row;
}

std::shared_ptr<LinkedCalendarAccount> LinkedCalendarAccount::fromSyncJson(
    const OrderedJson& row, const LinkedCalendarAccount* local, const DateTime& syncMarker) {
  auto account = std::make_shared<LinkedCalendarAccount>();
  // Read first, because it decides whether the local account contributes its secrets and sync
  // state below.
  account->deletedAt = parseNullableDateTime(calendarMember(row, "deleted_at"));
  // A deletion keeps no secrets or device state of the local account.
  const LinkedCalendarAccount* surviving = account->deletedAt ? nullptr : local;

  account->id = readSyncRowId(row).value_or("");
  account->providerKind = textOrEmpty(calendarMember(row, "provider_kind"));
  account->displayName = textOrEmpty(calendarMember(row, "display_name"));
  account->accountLabel = textOrEmpty(calendarMember(row, "account_label"));
  // Unlike the tokens, the feed address is taken from the row even when a local account survives.
  account->iCalendarUrl = textOrEmpty(calendarMember(row, "ical_url"));
  if (surviving != nullptr) {
    account->oauthClientId = surviving->oauthClientId;
    account->accessToken = surviving->accessToken;
    account->refreshToken = surviving->refreshToken;
    account->accessTokenExpiresAt = surviving->accessTokenExpiresAt;
    account->authorizationLostAt = surviving->authorizationLostAt;
  }
  // The row's list decides which calendars exist: one held locally but absent from the row is
  // dropped together with its sync state.
  for (const auto& calendarRow : readMapList(calendarMember(row, "calendars"))) {
    const LinkedCalendar* previous = nullptr;
    if (surviving != nullptr) {
      auto calendarId = readSyncRowId(calendarRow);
      for (const auto& held : surviving->calendars) {
        // A row without an id matches nothing, so it cannot inherit the state of a held calendar
        // whose id is empty.
        if (calendarId && held.id == *calendarId) {
          previous = &held;
          break;
        }
      }
    }
    account->calendars.push_back(LinkedCalendar::fromSyncJson(calendarRow, previous));
  }
  auto createdAt = parseNullableDateTime(calendarMember(row, "created_at"));
  // Uses local, not surviving, so a deletion row without a creation time still keeps the known
  // one.
  if (!createdAt && local != nullptr) createdAt = local->createdAt;
  account->createdAt = createdAt.value_or(DateTime());
  account->updatedAt =
      parseNullableDateTime(calendarMember(row, "updated_at")).value_or(DateTime());
  account->version = readNullableInt(calendarMember(row, "version")).value_or(1);
  // The marker comes from the caller, not from the row.
  account->syncedAt = syncMarker;
  return account;
}

}  // namespace quorvel
