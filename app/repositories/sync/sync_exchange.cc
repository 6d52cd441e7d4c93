/*
 * Sends a module's rows in one request and turns the answer into a checked reply with a cursor and
 * a marker. The bounds of a pass are taken once at its start and handed to its exchanges; the
 * single-exchange form does both itself. Cancellation is tested before the request and again after
 * the answer, so a reply that comes too late is thrown away.
 */
#include "app/repositories/sync/sync_exchange.h"

#include <utility>

namespace quorvel {

namespace {

// Answers a reference into `body`, valid as long as `body` is, or to one shared null that outlives
// every caller.
const OrderedJson& bodyMember(const OrderedJson& body, std::string_view key) {
  static const OrderedJson kNull;
  if (!body.is_object()) return kNull;
  auto found = body.find(std::string(key));
  return found == body.end() ? kNull : *found;
}

// While set, it replaces the limit of every pass that starts, whatever limit the caller gives.
std::optional<std::chrono::milliseconds> passTimeLimitForTesting;

}  // namespace

ExchangeBounds syncPassBounds(const SyncCancellationTest& isCancelled,
                              std::chrono::milliseconds limit) {
  // The end is a fixed point on the steady clock, so clock changes do not move it and exchanges
  // share it: with an hour's limit, a first exchange of ten minutes leaves fifty for the rest.
  return ExchangeBounds{
      .cancellation = isCancelled.cancellation(),
      .end = std::chrono::steady_clock::now() + passTimeLimitForTesting.value_or(limit)};
}

void setSyncPassTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
  passTimeLimitForTesting = limit;
}

const OrderedJson& SyncReply::rows(std::string_view key) const { return bodyMember(body, key); }

const JsonArrayText* SyncReply::rowsAsText(std::string_view key) const {
  auto found = textRows.find(key);
  return found == textRows.end() ? nullptr : &found->second;
}

Task<SyncReply> exchangeSyncEnvelope(BackendApiService& api, std::string path,
                                     OrderedJson collections, std::string token,
                                     std::optional<DateTime> cursor, bool fullResync,
                                     SyncCancellationTest isCancelled, std::string tokenType,
                                     ExchangeBounds bounds,
                                     std::vector<std::string> rowsKeptAsText) {
  ensureSyncNotCancelled(isCancelled);
  OrderedJson body = OrderedJson::object();
  // The member is present either way; a full resync or a first sync sends it as null.
  body["cursor"] = fullResync || !cursor ? OrderedJson() : OrderedJson(*toIsoString(cursor));
  if (collections.is_object()) {
    // The values are moved out of `collections`. A collection named "cursor" would overwrite the
    // member set above.
    for (auto& [key, value] : collections.items()) body[key] = std::move(value);
  }
  // A named local: see task.h.
  JsonRequestOptions options{.bearerToken = std::move(token),
                             .timeout = syncRequestTimeout(fullResync),
                             .tokenType = std::move(tokenType),
                             .maxReplyBytes = kSyncPageMaxReplyBytes,
                             .bounds = std::move(bounds)};
  SplitJsonObject split;
  try {
    split = co_await api.postJsonSplit(std::move(path), std::move(body), std::move(options),
                                       std::move(rowsKeptAsText));
  } catch (const OperationCancelled&) {
    // Callers see a single kind of cancellation; other client errors pass through unchanged.
    throw SyncCancelledException();
  }
  OrderedJson& reply = split.tree;

  std::optional<DateTime> replyCursor = parseNullableDateTime(bodyMember(reply, "cursor"));
  if (!replyCursor) {
    throw CommonRepositoryException("The backend returned an invalid response.",
                                    "invalidBackendResponse");
  }
  std::optional<DateTime> syncedAt = parseNullableDateTime(bodyMember(reply, "synced_at"));
  ensureSyncNotCancelled(isCancelled);
  // The marker is clamped because a server clock running ahead would otherwise stamp records with
  // a future sync time.
  DateTime marker = clampSyncMarker(syncedAt ? *syncedAt : *replyCursor);
  // The cursor and marker were read out beforehand, as the tree they came from is moved away here.
  co_return SyncReply{std::move(reply), *replyCursor, marker, std::move(split.arrays)};
}

Task<SyncReply> exchangeSingleSyncEnvelope(BackendApiService& api, std::string path,
                                           OrderedJson collections, std::string token,
                                           std::optional<DateTime> cursor, bool fullResync,
                                           SyncCancellationTest isCancelled,
                                           std::string tokenType) {
  // Named locals: see task.h.
  ExchangeBounds bounds = syncPassBounds(isCancelled, kSingleExchangeSyncPassTimeLimit);
  // `isCancelled` is copied, not moved, because the test after the reply still needs it.
  SyncReply reply = co_await exchangeSyncEnvelope(api, std::move(path), std::move(collections),
                                                  std::move(token), cursor, fullResync, isCancelled,
                                                  std::move(tokenType), std::move(bounds));
  ensureSyncNotCancelled(isCancelled);
  co_return reply;
}

// An empty list answers true, meaning the server holds nothing, which is different from the false
// of a missing list. Repeated ids count once.
bool collectSyncRowIds(const OrderedJson& rows, std::set<std::string>& ids) {
  if (!rows.is_array()) return false;
  for (const auto& row : rows) {
    if (auto id = readSyncRowId(row)) ids.insert(std::move(*id));
  }
  return true;
}

}  // namespace quorvel
