/*
 * Keeps linked calendar accounts in a local box while their secrets, Google tokens and iCal feed
 * addresses, live in the platform's secure store and are mirrored in memory maps. Reads join the
 * two through withTokens(); saves and applied sync rows go through store(), which splits them
 * again and writes the box by way of putStripped(). init() opens the box, fills the maps and moves
 * secrets that older records still hold in the box. Other box access throws before init(), except
 * pendingUploadCount(), which answers 0, and clearLocalData(), which opens the box itself. The
 * last sync time and the default target are plain preferences and need no box.
 */
#include "app/repositories/events/calendar_integrations_repository.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/common/debug_log.h"
#include "app/common/json.h"
#include "app/common/retention.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/models/box_descriptor_of.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/services/calendar/calendar_digest.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/secure_store_exception.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor CalendarIntegrationsRepository::kBox =
    boxOf<LinkedCalendarAccount>("events_calendar_accounts");

namespace {

bool isBlankText(std::string_view text) { return trimUnicode(text).empty(); }

// The token and its window form one cursor: saveDeviceState() compares and replaces the three
// fields together.
bool sameCursor(const LinkedCalendar& a, const LinkedCalendar& b) {
  return a.syncToken == b.syncToken && a.syncWindowStart == b.syncWindowStart &&
         a.syncWindowEnd == b.syncWindowEnd;
}

// The pointer leads into the account's own vector, so it is good only while that account lives and
// its calendars are not added to or removed.
const LinkedCalendar* calendarById(const LinkedCalendarAccount& account, const std::string& id) {
  for (const auto& calendar : account.calendars) {
    if (calendar.id == id) return &calendar;
  }
  return nullptr;
}

// How an account's Google tokens are kept in the secret store.
std::string tokensSecret(const std::string& accessToken, const std::string& refreshToken) {
  OrderedJson json = OrderedJson::object();
  // init() looks these two names up when it reads the secret back, so a change here must be made
  // there too.
  json["access_token"] = accessToken;
  json["refresh_token"] = refreshToken;
  return json.dump();
}

// The store's failure when the secret could not be written.
Task<std::optional<std::string>> tryWriteSecret(PlatformSecureStore* store, std::string key,
                                                std::string value) {
  // Returning the error as text lets init() go on to the next account. store() calls write()
  // directly instead, so there a failure reaches the caller.
  std::optional<std::string> failure;
  try {
    co_await store->write(std::move(key), std::move(value));
  } catch (const std::exception& error) {
    failure = error.what();
  }
  co_return failure;
}

// No text with unreadable false means the store has no entry. With unreadable true the entry may
// still exist, and init() must not treat the account as having lost its tokens.
struct SecretRead {
  std::optional<std::string> text;
  // The store failed to read it, which is not the same as holding nothing.
  bool unreadable = false;
};

// Only the store's own exception becomes "unreadable"; other exceptions pass through to the
// caller.
Task<SecretRead> tryReadSecret(PlatformSecureStore* store, std::string key) {
  SecretRead result;
  try {
    result.text = co_await store->read(std::move(key));
  } catch (const SecureStoreException&) {
    result.unreadable = true;
  }
  co_return result;
}

}  // namespace

// One usable token is enough to count as not empty: a blank access token beside a refresh token is
// still worth keeping.
bool CalendarIntegrationsRepository::GoogleTokens::empty() const {
  return isBlankText(accessToken) && isBlankText(refreshToken);
}

CalendarIntegrationsRepository::CalendarIntegrationsRepository(
    vurn::VurnImpl& store, PlatformSecureStore& secrets, PreferenceStore& preferences,
    std::unique_ptr<BackendApiService> api)
    : CommonRepository(std::move(api)),
      store_(store),
      secrets_(&secrets),
      preferences_(&preferences) {}

CalendarIntegrationsRepository::CalendarIntegrationsRepository(vurn::VurnImpl& store,
                                                               PlatformSecureStore* secrets,
                                                               PreferenceStore* preferences)
    : store_(store), secrets_(secrets), preferences_(preferences) {}

// A null pointer means the shared instance, which is looked up at the time of use and not at
// construction. preferences() works the same way.
PlatformSecureStore& CalendarIntegrationsRepository::secrets() const {
  return secrets_ != nullptr ? *secrets_ : PlatformSecureStore::instance();
}

PreferenceStore& CalendarIntegrationsRepository::preferences() const {
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

// The key must come out the same on every run, since it is the only way back to the stored entry.
// A different prefix or hash would leave existing entries unreachable.
std::string CalendarIntegrationsRepository::tokenKeyFor(const std::string& accountId) {
  return "calendar_tokens_" + calendarSha1Hex(accountId);
}

std::string CalendarIntegrationsRepository::feedKeyFor(const std::string& accountId) {
  return "calendar_feed_" + calendarSha1Hex(accountId);
}

vurn::BoxImpl& CalendarIntegrationsRepository::box() const {
  if (box_ == nullptr) {
    throw std::logic_error("CalendarIntegrationsRepository used before init().");
  }
  return *box_;
}

// Returns the record as the box has it, tombstones included and normally without secrets. Use
// withTokens() on the result where tokens or the feed address matter.
StoredCalendarAccount CalendarIntegrationsRepository::stored(const std::string& id) const {
  return box().getAs<LinkedCalendarAccount>(id);
}

// The maps decide the tokens: with no entry both come out empty, whatever the given account held.
// A feed address is replaced only when the map has one, so an address still kept in the box
// survives.
StoredCalendarAccount CalendarIntegrationsRepository::withTokens(
    const LinkedCalendarAccount& account) const {
  auto copy = std::make_shared<LinkedCalendarAccount>(account);
  auto found = tokens_.find(account.id);
  copy->accessToken = found != tokens_.end() ? found->second.accessToken : "";
  copy->refreshToken = found != tokens_.end() ? found->second.refreshToken : "";
  if (account.providerKind == kCalendarProviderIcal) {
    auto feed = feedUrls_.find(account.id);
    if (feed != feedUrls_.end()) copy->iCalendarUrl = feed->second;
  }
  return copy;
}

// Every write of an account to the box goes through here, so tokens do not land in the box file.
void CalendarIntegrationsRepository::putStripped(const LinkedCalendarAccount& account) {
  auto stripped = std::make_shared<LinkedCalendarAccount>(account);
  stripped->accessToken.clear();
  stripped->refreshToken.clear();
  // When the secure store can hold the address for this run only, the box copy is what survives a
  // restart, so it stays.
  if (!secrets().keptForThisRunOnly(feedKeyFor(account.id))) stripped->iCalendarUrl.clear();
  box().put(stripped->id, vurn::Value::object(stripped));
}

// Memory is cleared first, so the tokens are out of use even if removing the stored entry fails.
Task<void> CalendarIntegrationsRepository::removeTokens(std::string id) {
  tokens_.erase(id);
  awaiting_.erase(id);
  co_await secrets().remove(tokenKeyFor(id));
}

// Fills feedUrls_ for one account. True means the box record was rewritten without its address,
// which tells init() that a compaction is worthwhile.
Task<bool> CalendarIntegrationsRepository::loadFeedAddress(const LinkedCalendarAccount& account) {
  const std::string key = feedKeyFor(account.id);
  if (!isBlankText(account.iCalendarUrl)) {
    // Written before feed addresses moved out of the box.
    if (!account.deletedAt) {
      feedUrls_[account.id] = account.iCalendarUrl;
      const std::optional<std::string> failure =
          co_await tryWriteSecret(&secrets(), key, account.iCalendarUrl);
      // The record keeps its address, so the next init() tries the move again. Meanwhile the map
      // entry set above serves this run.
      if (failure) {
        debugLog("a calendar feed address was not moved: " + *failure);
        co_return false;
      }
      if (secrets().keptForThisRunOnly(key)) co_return false;
    }
    putStripped(account);
    co_return true;
  }
  if (account.deletedAt) co_return false;
  const SecretRead stored = co_await tryReadSecret(&secrets(), key);
  // A failed or blank read leaves no map entry, and the account then shows the blank address of
  // its box record.
  if (!stored.unreadable && stored.text && !isBlankText(*stored.text)) {
    feedUrls_[account.id] = *stored.text;
  }
  co_return false;
}

// Writes one account to its places without touching version or stamps; callers set those. The feed
// address is written before the box record, because putStripped() drops it from the record and
// asks the secure store about that key.
Task<StoredCalendarAccount> CalendarIntegrationsRepository::store(LinkedCalendarAccount account) {
  // A deselected calendar keeps no cursor, so selecting it again does not resume from an old one.
  // With A selected and B deselected, both holding a token, only B is cleared.
  const bool staleCursor =
      std::any_of(account.calendars.begin(), account.calendars.end(),
                  [](const LinkedCalendar& c) { return !c.isSelected && !c.syncToken.empty(); });
  if (staleCursor) {
    for (auto& calendar : account.calendars) {
      if (!calendar.isSelected) calendar = calendar.copyWith({.clearSyncState = true});
    }
  }
  if (account.providerKind == kCalendarProviderIcal) {
    if (account.deletedAt) {
      feedUrls_.erase(account.id);
      co_await secrets().remove(feedKeyFor(account.id));
    } else if (!isBlankText(account.iCalendarUrl)) {
      // The address is written only when it is new or changed. A blank address on a live account
      // leaves the known one in place.
      auto known = feedUrls_.find(account.id);
      if (known == feedUrls_.end() || known->second != account.iCalendarUrl) {
        feedUrls_[account.id] = account.iCalendarUrl;
        co_await secrets().write(feedKeyFor(account.id), account.iCalendarUrl);
      }
    }
  }
  putStripped(account);
  const GoogleTokens tokens{account.accessToken, account.refreshToken};
  // Tokens that are present replace the entry and end the wait for the keystore. A Google account
  // without tokens loses its entry, so callers must join the tokens in before storing, or the
  // account is signed out here.
  if (account.isGoogle() && !tokens.empty()) {
    tokens_[account.id] = tokens;
    awaiting_.erase(account.id);
    co_await secrets().write(tokenKeyFor(account.id),
                             tokensSecret(tokens.accessToken, tokens.refreshToken));
  } else if (account.isGoogle() && (!awaiting_.contains(account.id) || account.deletedAt)) {
    // A live account awaiting the keystore keeps its entry: it may be readable next time.
    co_await removeTokens(account.id);
  }
  // The caller gets the account with the secrets it passed in, unlike the stripped object in the
  // box.
  co_return std::make_shared<const LinkedCalendarAccount>(std::move(account));
}

Task<void> CalendarIntegrationsRepository::init() {
  box_ = &store_.openBox<LinkedCalendarAccount>(kBox.name);
  // Starting from empty maps lets a repeated init() rebuild them from what is stored now.
  tokens_.clear();
  feedUrls_.clear();
  awaiting_.clear();
  bool moved = false;
  std::vector<StoredCalendarAccount> accounts;
  // The accounts are collected first because the loop below suspends and rewrites records, which
  // must not happen while the box is being walked.
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    if (auto account = value.as<LinkedCalendarAccount>()) accounts.push_back(std::move(account));
  });
  for (const auto& account : accounts) {
    if (account->providerKind == kCalendarProviderIcal) {
      if (co_await loadFeedAddress(*account)) moved = true;
      continue;
    }
    if (!account->isGoogle()) continue;
    const std::string key = tokenKeyFor(account->id);
    const bool hasClient = !isBlankText(account->oauthClientId);
    if (!account->accessToken.empty() || !account->refreshToken.empty()) {
      // Written before tokens moved out of the box.
      if (!account->deletedAt && hasClient) {
        GoogleTokens tokens{account->accessToken, account->refreshToken};
        tokens_[account->id] = tokens;
        const std::optional<std::string> failure = co_await tryWriteSecret(
            &secrets(), key, tokensSecret(tokens.accessToken, tokens.refreshToken));
        // The record keeps its tokens and the move is tried again at the next init(); until then
        // tokens_ serves this run.
        if (failure) {
          debugLog("calendar tokens not moved: " + *failure);
          continue;
        }
      }
      putStripped(*account);
      moved = true;
      continue;
    }
    if (account->deletedAt) continue;
    const SecretRead stored = co_await tryReadSecret(&secrets(), key);
    if (stored.unreadable) {
      // Remembering the account stops store() from deleting an entry that could not be read this
      // time. Accounts without a client id or with lost authorization are not remembered.
      if (hasClient && !account->authorizationLostAt) awaiting_.insert(account->id);
      continue;
    }
    GoogleTokens tokens;
    if (stored.text && !isBlankText(*stored.text)) {
      auto json = tryParseJson(*stored.text);
      if (json && json->is_object()) {
        // A missing field is accepted and stays empty, but one of the wrong type rejects the whole
        // entry. An entry with only a text access_token is used; one with a text access_token and
        // a number as refresh_token yields no tokens at all.
        auto field = [&](const char* name, std::string& into) {
          auto found = json->find(name);
          if (found == json->end()) return true;
          if (!found->is_string()) return false;
          into = found->get<std::string>();
          return true;
        };
        GoogleTokens read;
        if (field("access_token", read.accessToken) && field("refresh_token", read.refreshToken)) {
          tokens = read;
        }
      }
    }
    if (tokens.empty()) continue;
    if (hasClient) {
      tokens_[account->id] = tokens;
    } else {
      // Without a client id the tokens are not loaded, and their entry is removed.
      co_await secrets().remove(key);
    }
  }
  // Older frames of the box file still hold what moved; a compaction drops them.
  if (moved) {
    // Compaction is a best effort: if it fails or is running already, that is logged and init()
    // still succeeds.
    try {
      if (box().compact() == vurn::CompactionOutcome::kAlreadyRunning) {
        debugLog("the calendar accounts box was being compacted already");
      }
    } catch (const std::exception& error) {
      debugLog(std::string("the calendar accounts box was not compacted: ") + error.what());
    }
  }
}

std::vector<StoredCalendarAccount> CalendarIntegrationsRepository::getAccounts() const {
  std::vector<StoredCalendarAccount> accounts;
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto account = value.as<LinkedCalendarAccount>();
    if (account && !account->deletedAt) accounts.push_back(withTokens(*account));
  });
  // Sorted by provider kind, then by lower-cased name. The stable sort keeps accounts that tie on
  // both in box order.
  std::stable_sort(accounts.begin(), accounts.end(),
                   [](const StoredCalendarAccount& a, const StoredCalendarAccount& b) {
                     if (int kind = compareUtf16(a->providerKind, b->providerKind)) return kind < 0;
                     return compareUtf16(toLowerCase(a->displayName), toLowerCase(b->displayName)) <
                            0;
                   });
  return accounts;
}

// Saves a user's edit as a new version. It also brings a deleted account back, since deletedAt is
// cleared.
Task<StoredCalendarAccount> CalendarIntegrationsRepository::saveAccount(
    LinkedCalendarAccount account) {
  auto old = stored(account.id);
  // The next version is counted from the higher of the stored and given ones, so a stale copy
  // cannot lower it: with 7 stored and 5 given, it is counted from 7.
  account.version =
      SyncStamp::nextVersion(std::max(old ? old->version : account.version, account.version));
  if (!account.syncedAt && old) account.syncedAt = old->syncedAt;
  account.updatedAt = DateTime::now();
  account.deletedAt.reset();
  co_return co_await store(std::move(account));
}

// Merges what a calendar pass learned into the account as stored now: `started` is the account
// when the pass began, `ended` the one it finished with. Version and stamps stay, so this does not
// count as an edit. An account deleted meanwhile gives null and is not revived.
Task<StoredCalendarAccount> CalendarIntegrationsRepository::saveDeviceState(
    LinkedCalendarAccount ended, LinkedCalendarAccount started) {
  auto old = stored(ended.id);
  if (!old || old->deletedAt) co_return nullptr;
  LinkedCalendarAccount next = *withTokens(*old);
  // If the account was linked anew during the pass, the pass's tokens belong to the old link and
  // must not overwrite the new ones.
  const bool sameCredentials =
      next.refreshToken == started.refreshToken && next.oauthClientId == started.oauthClientId;
  for (auto& calendar : next.calendars) {
    const LinkedCalendar* atStart = calendarById(started, calendar.id);
    const LinkedCalendar* atEnd = calendarById(ended, calendar.id);
    // A cursor changed here during the pass (say, by deselecting) wins over the pass's.
    if (atStart == nullptr || atEnd == nullptr || !sameCursor(calendar, *atStart)) continue;
    // The cursor here is unchanged since the start, so the pass's result applies, including a
    // dropped cursor. With "a" at the start and "a" now, an end of "b" stores "b"; had it been
    // cleared meanwhile, it would stay cleared.
    if (atEnd->syncToken.empty()) {
      calendar = calendar.copyWith({.clearSyncState = true});
    } else {
      calendar.syncToken = atEnd->syncToken;
      calendar.syncWindowStart = atEnd->syncWindowStart;
      calendar.syncWindowEnd = atEnd->syncWindowEnd;
    }
  }
  if (sameCredentials) {
    next.accessToken = ended.accessToken;
    next.refreshToken = ended.refreshToken;
    next.accessTokenExpiresAt = ended.accessTokenExpiresAt;
    next.authorizationLostAt = ended.authorizationLostAt;
  }
  co_return co_await store(std::move(next));
}

// Leaves a stamped tombstone so that the deletion syncs, without client id, token expiry or
// secrets. A missing or already deleted account is left alone, which keeps its first deletion
// time.
Task<void> CalendarIntegrationsRepository::deleteAccount(std::string id) {
  auto old = stored(id);
  if (!old || old->deletedAt) co_return;
  auto gone = std::make_shared<LinkedCalendarAccount>(*old);
  const DateTime now = DateTime::now();
  gone->deletedAt = now;
  gone->touch(now);
  gone->oauthClientId.clear();
  gone->accessTokenExpiresAt.reset();
  feedUrls_.erase(id);
  co_await secrets().remove(feedKeyFor(id));
  putStripped(*gone);
  co_await removeTokens(id);
}

// Tombstones waiting to be sent count too, as only the pending state is checked.
size_t CalendarIntegrationsRepository::pendingUploadCount() const {
  if (box_ == nullptr) return 0;
  size_t count = 0;
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto account = value.as<LinkedCalendarAccount>();
    if (account && hasPendingSync(*account)) ++count;
  });
  return count;
}

Task<DateTime> CalendarIntegrationsRepository::synchronize(std::string token, std::string tokenType,
                                                           std::optional<DateTime> cursor,
                                                           bool fullResync,
                                                           SyncCancellationTest isCancelled) {
  ensureSyncNotCancelled(isCancelled);
  OrderedJson rows = OrderedJson::array();
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto account = value.as<LinkedCalendarAccount>();
    // Box records lack the secrets, so each row is built from the joined account.
    if (account && hasPendingSync(*account)) rows.push_back(withTokens(*account)->toSyncJson());
  });
  OrderedJson collections = OrderedJson::object();
  collections["links"] = std::move(rows);
  SyncReply reply = co_await exchangeSingleSyncEnvelope(api(), kSyncPath, std::move(collections),
                                                        std::move(token), cursor, fullResync,
                                                        isCancelled, std::move(tokenType));
  const OrderedJson& links = reply.rows("links");
  if (links.is_array()) {
    for (const OrderedJson& row : links) {
      // A malformed row is skipped and does not fail the rest of the reply.
      if (!row.is_object()) continue;
      auto id = readSyncRowId(row);
      if (!id) continue;
      auto local = stored(*id);
      // The parser gets the local account with its tokens joined in, because store() forgets the
      // tokens of a Google account that arrives without them. The conflict check needs only the
      // box record.
      auto localWithTokens = local ? withTokens(*local) : nullptr;
      auto account = LinkedCalendarAccount::fromSyncJson(row, localWithTokens.get(), reply.marker);
      if (!account || !shouldApplySyncRow(local.get(), *account, false)) continue;
      stampSyncedRow(*account, reply.marker);
      // Checked before each write: a cancelled pass keeps the rows stored so far but returns no
      // cursor.
      ensureSyncNotCancelled(isCancelled);
      co_await store(std::move(*account));
    }
  }
  co_return reply.cursor;
}

Task<void> CalendarIntegrationsRepository::pruneDeletedData(DateTime now) {
  // Ids are gathered first so that the box is not changed while it is being walked.
  std::vector<std::string> purgeable;
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto account = value.as<LinkedCalendarAccount>();
    if (account && isPurgeableTombstone(account->deletedAt, account->syncedAt, now)) {
      purgeable.push_back(account->id);
    }
  });
  for (const auto& id : purgeable) {
    // The secrets go before the record. If removing one fails, the tombstone remains and a later
    // prune can find the account again.
    co_await removeTokens(id);
    feedUrls_.erase(id);
    co_await secrets().remove(feedKeyFor(id));
    box().deleteKey(id);
  }
}

// Opens the box itself, so the wipe also works when init() has not run.
Task<void> CalendarIntegrationsRepository::clearLocalData() {
  box_ = &store_.openBox<LinkedCalendarAccount>(kBox.name);
  std::vector<std::string> ids;
  // The box keys are the account ids, which is enough to derive the secret keys; tombstones are
  // covered as well.
  for (const auto& key : box().keys()) ids.push_back(key.toString());
  for (const auto& id : ids) {
    std::optional<std::string> failure;
    try {
      co_await secrets().remove(tokenKeyFor(id));
      co_await secrets().remove(feedKeyFor(id));
    } catch (const std::exception& error) {
      failure = error.what();
    }
    // A keystore failure is only logged, so the remaining accounts and the box are still wiped.
    if (failure) debugLog("a calendar token entry was not deleted: " + *failure);
  }
  tokens_.clear();
  feedUrls_.clear();
  awaiting_.clear();
  box().clear();
  preferences().remove(kLastSyncAtKey);
  preferences().remove(kDefaultTargetKey);
}

// A missing or unparsable value reads as no sync yet; a valid one comes back in local time.
std::optional<DateTime> CalendarIntegrationsRepository::readLastSyncAt() const {
  auto text = preferences().getString(kLastSyncAtKey);
  if (!text) return std::nullopt;
  auto at = DateTime::tryParse(trimUnicode(*text));
  if (!at) return std::nullopt;
  return at->toLocal();
}

void CalendarIntegrationsRepository::writeLastSyncAt(const DateTime& at) {
  preferences().setString(kLastSyncAtKey, *toIsoString(at));
}

// A missing or blank preference means the app's own calendar, "quorvel".
std::string CalendarIntegrationsRepository::readDefaultTargetId() const {
  auto text = preferences().getString(kDefaultTargetKey);
  std::string trimmed = text ? std::string(trimUnicode(*text)) : "";
  return trimmed.empty() ? "quorvel" : trimmed;
}

// Writing a blank id therefore returns the choice to the default at the next read.
void CalendarIntegrationsRepository::writeDefaultTargetId(std::string_view id) {
  preferences().setString(kDefaultTargetKey, std::string(trimUnicode(id)));
}

}  // namespace quorvel
