/*
 * Passes the JSON calls of derived repositories on to the client that each repository owns, so
 * they share that client and handle no connection themselves.
 */
#include "app/repositories/common_repository.h"

#include <utility>

namespace quorvel {

CommonRepository::CommonRepository() : api_(std::make_unique<BackendApiService>()) {}

CommonRepository::CommonRepository(std::unique_ptr<BackendApiService> api) : api_(std::move(api)) {}

Task<OrderedJson> CommonRepository::postJson(std::string path, OrderedJson body,
                                             JsonRequestOptions options) {
  return api_->postJson(std::move(path), std::move(body), std::move(options));
}

Task<OrderedJson> CommonRepository::getJson(std::string path,
                                            std::optional<std::string> bearerToken,
                                            std::string tokenType,
                                            std::chrono::milliseconds timeout) {
  // The client takes the time-out before the token type, the reverse of this method's own
  // parameter order.
  return api_->getJson(std::move(path), std::move(bearerToken), timeout, std::move(tokenType));
}

}  // namespace quorvel
