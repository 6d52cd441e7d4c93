#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/json_reader.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/time/date_time.h"
#include "app/models/sync_values.h"
#include "app/services/backend_api_service.h"

namespace quorvel {

// The exchange that every module repository runs: send the pending rows in one envelope, check
// the reply, apply its rows under the version and time rules, and on a full resync remove what
// the server no longer holds.

// A checked reply.
struct SyncReply {
  OrderedJson body;
  // What the module answers to the engine, which stores it once the whole module call succeeded.
  DateTime cursor;
  // The sync time of every row applied from this reply; never later than the local clock.
  DateTime marker;

  // The collections asked to be kept as text that were lists, by name.
  std::map<std::string, JsonArrayText, std::less<>> textRows;

  // The reply's member `key` (a collection, or the profile object); null when missing or kept
  // as text.
  const OrderedJson& rows(std::string_view key) const;
  // The rows of a collection kept as text; null when the reply had no list under `key`.
  const JsonArrayText* rowsAsText(std::string_view key) const;
};

// The whole of one module's pass, every exchange and file transfer in it: a server that answers
// just fast enough for each exchange's own limits still cannot hold a pass open. Passes that page
// or move files get an hour; a pass of one exchange, whose own limit is two minutes at most, gets
// the ceiling of one exchange.
inline constexpr std::chrono::milliseconds kPagedSyncPassTimeLimit = std::chrono::hours(1);
inline constexpr std::chrono::milliseconds kSingleExchangeSyncPassTimeLimit =
    kStalledExchangeDeadline;

// The bounds of a module's pass that starts now: the engine's cancellation (closing the exchange
// in flight) and `limit` from now.
ExchangeBounds syncPassBounds(const SyncCancellationTest& isCancelled,
                              std::chrono::milliseconds limit);
// Tests shorten every pass's limit (nothing: the figures above).
void setSyncPassTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit);

// Posts {"cursor", then the members of `collections` in order} to `path` with the session token
// and the module time limit, within the pass's bounds; the arguments are those the engine hands
// to a module's synchronize. The cursor is sent unless the exchange is a full resync. Fails with
// "invalidBackendResponse" when the reply has no readable cursor (a missing or unreadable
// "synced_at" takes the cursor's value), with SyncCancelledException when the session changed on
// the way (also while the reply was still coming: nothing of it is used), and with the client's
// errors. The reply's collections named in `rowsKeptAsText` that are lists are kept as text
// (SyncReply::rowsAsText), for modules whose rows are too large to read through a tree.
Task<SyncReply> exchangeSyncEnvelope(BackendApiService& api, std::string path,
                                     OrderedJson collections, std::string token,
                                     std::optional<DateTime> cursor, bool fullResync,
                                     SyncCancellationTest isCancelled, std::string tokenType,
                                     ExchangeBounds bounds = {},
                                     std::vector<std::string> rowsKeptAsText = {});
// The exchange of a module whose pass is this one exchange, within that pass's bounds; fails
// with SyncCancelledException when the session changed by the time the reply is read.
Task<SyncReply> exchangeSingleSyncEnvelope(BackendApiService& api, std::string path,
                                           OrderedJson collections, std::string token,
                                           std::optional<DateTime> cursor, bool fullResync,
                                           SyncCancellationTest isCancelled, std::string tokenType);

// A synced record type: every boxed record but the projects.
template <typename R>
concept SyncRecord = requires(R record) {
  { record.id } -> std::convertible_to<std::string>;
  { record.updatedAt } -> std::convertible_to<DateTime>;
  { record.deletedAt } -> std::convertible_to<std::optional<DateTime>>;
  { record.version } -> std::convertible_to<int64_t>;
  { record.syncedAt } -> std::convertible_to<std::optional<DateTime>>;
};

template <SyncRecord R>
bool hasPendingSync(const R& record) {
  return hasPendingSync(record.updatedAt, record.syncedAt);
}

// Whether the row's record is stored over `local` (null when this device does not know the id).
// A pending local change wins over an older row; a tombstone of an unknown id creates nothing in
// the collections that skip them.
template <SyncRecord R>
bool shouldApplySyncRow(const R* local, const R& row, bool skipUnknownTombstones) {
  if (local == nullptr) return !(skipUnknownTombstones && row.deletedAt);
  if (!hasPendingSync(*local)) return true;
  return !localChangeWinsOverRow(local->version, local->updatedAt, row.version, row.updatedAt);
}

// Marks a record as stored by the exchange of `marker`; it is not pending afterwards.
template <SyncRecord R>
void stampSyncedRow(R& record, const DateTime& marker) {
  record.syncedAt = marker;
  record.updatedAt = capAtSyncMarker(record.updatedAt, marker);
  if (record.deletedAt) record.deletedAt = capAtSyncMarker(*record.deletedAt, marker);
}

// How a module reads and stores the rows of one reply collection. Stored records are read-only:
// a row becomes a new record, which the exchange stamps and the module puts.
template <SyncRecord R>
struct SyncCollection {
  // The local record with this id, or null.
  std::function<std::shared_ptr<const R>(const std::string& id)> find;
  // A new record for the row, taking what the row lacks from `local` (may be null); null ignores
  // the row.
  std::function<std::shared_ptr<R>(const OrderedJson& row, const std::shared_ptr<const R>& local)>
      read;
  // Writes the stamped record to the module's box.
  std::function<void(const std::shared_ptr<R>&)> store;
  // Lists, tags, folders and calendar links keep a tombstone of an unknown id; the rest skip it.
  bool skipUnknownTombstones = true;
};

// Applies the rows of one reply collection in order (anything but a list applies nothing) and
// answers the records stored, for the module's follow-ups. Rows without a text id are ignored.
// The cancellation test runs before every write, so a pass cancelled by a change of session
// stores nothing more; rows stored before stay.
template <SyncRecord R>
std::vector<std::shared_ptr<R>> applySyncRows(const OrderedJson& rows,
                                              const SyncCollection<R>& collection,
                                              const DateTime& marker,
                                              const SyncCancellationTest& isCancelled) {
  std::vector<std::shared_ptr<R>> stored;
  if (!rows.is_array()) return stored;
  // Read in place: a full resync may bring millions of rows, and a copy of each would double the
  // reply's memory.
  for (const OrderedJson& row : rows) {
    if (!row.is_object()) continue;
    auto id = readSyncRowId(row);
    if (!id) continue;
    std::shared_ptr<const R> local = collection.find(*id);
    std::shared_ptr<R> record = collection.read(row, local);
    if (!record || !shouldApplySyncRow(local.get(), *record, collection.skipUnknownTombstones)) {
      continue;
    }
    stampSyncedRow(*record, marker);
    ensureSyncNotCancelled(isCancelled);
    collection.store(record);
    stored.push_back(std::move(record));
  }
  return stored;
}

// The ids of a reply collection's rows, added to `ids` (paged replies collect every page). False,
// and nothing added, when the collection is not a list.
bool collectSyncRowIds(const OrderedJson& rows, std::set<std::string>& ids);

// After a full resync: a record that was synced, has no local change and that the server no
// longer holds is gone for good. Never-synced and changed records stay for the next upload.
template <SyncRecord R>
bool isRemovedByFullResync(const R& local, const std::set<std::string>& serverIds) {
  return local.syncedAt && !hasPendingSync(local) && !serverIds.contains(local.id);
}

// Removes those of `locals` (with their files: `remove` does both) and answers how many. The
// cancellation test runs before every removal.
template <SyncRecord R>
size_t removeAfterFullResync(const std::vector<std::shared_ptr<const R>>& locals,
                             const std::set<std::string>& serverIds,
                             const std::function<void(const std::shared_ptr<const R>&)>& remove,
                             const SyncCancellationTest& isCancelled) {
  size_t removed = 0;
  for (const auto& local : locals) {
    if (!local || !isRemovedByFullResync(*local, serverIds)) continue;
    ensureSyncNotCancelled(isCancelled);
    remove(local);
    ++removed;
  }
  return removed;
}

// As above for the rows of one reply collection. A reply that does not carry the collection as a
// list removes nothing: only a list says what the server holds.
template <SyncRecord R>
size_t removeAfterFullResync(const std::vector<std::shared_ptr<const R>>& locals,
                             const OrderedJson& rows,
                             const std::function<void(const std::shared_ptr<const R>&)>& remove,
                             const SyncCancellationTest& isCancelled) {
  std::set<std::string> serverIds;
  if (!collectSyncRowIds(rows, serverIds)) return 0;
  return removeAfterFullResync(locals, serverIds, remove, isCancelled);
}

}  // namespace quorvel
