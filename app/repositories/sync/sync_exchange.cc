#include "app/repositories/sync/sync_exchange.h"

#include <utility>

namespace quorvel {

namespace {

const OrderedJson& member(const OrderedJson& body, std::string_view key) {
  static const OrderedJson kNull;
  if (!body.is_object()) return kNull;
  auto found = body.find(std::string(key));
  return found == body.end() ? kNull : *found;
}

}  // namespace

const OrderedJson& SyncReply::rows(std::string_view key) const { return member(body, key); }

Task<SyncReply> exchangeSyncEnvelope(BackendApiService& api, std::string path,
                                     OrderedJson collections, SyncArguments arguments) {
  ensureSyncNotCancelled(arguments.isCancelled);
  OrderedJson body = OrderedJson::object();
  body["cursor"] = arguments.fullResync || !arguments.cursor
                       ? OrderedJson()
                       : OrderedJson(*toIsoString(arguments.cursor));
  if (collections.is_object()) {
    for (auto& [key, value] : collections.items()) body[key] = std::move(value);
  }
  // A named local: GCC 12 may destroy a temporary argument of a co_await expression twice.
  JsonRequestOptions options{.bearerToken = arguments.token,
                             .timeout = syncRequestTimeout(arguments.fullResync),
                             .tokenType = arguments.tokenType};
  OrderedJson reply = co_await api.postJson(std::move(path), std::move(body), std::move(options));

  std::optional<DateTime> cursor = parseNullableDateTime(member(reply, "cursor"));
  if (!cursor) {
    throw CommonRepositoryException("The backend returned an invalid response.",
                                    "invalidBackendResponse");
  }
  std::optional<DateTime> syncedAt = parseNullableDateTime(member(reply, "synced_at"));
  ensureSyncNotCancelled(arguments.isCancelled);
  DateTime marker = clampSyncMarker(syncedAt ? *syncedAt : *cursor);
  co_return SyncReply{std::move(reply), *cursor, marker};
}

void collectSyncRowIds(const OrderedJson& rows, std::set<std::string>& ids) {
  if (!rows.is_array()) return;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    auto idValue = row.find("id");
    if (idValue == row.end()) continue;
    if (auto id = readNullableString(*idValue)) ids.insert(std::move(*id));
  }
}

}  // namespace quorvel
