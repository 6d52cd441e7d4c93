#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/common/common_repository_exception.h"
#include "app/services/backend_api_service.h"

namespace quorvel {

// Base of every repository that talks to the backend: its own client and the shared defaults
// (20 s time-out, "Bearer"). Every failure is a CommonRepositoryException, except that the signed
// upload lets transport errors other than a time-out through (HttpError).
class CommonRepository {
 public:
  virtual ~CommonRepository() = default;
  CommonRepository(const CommonRepository&) = delete;
  CommonRepository& operator=(const CommonRepository&) = delete;

  // The repository's own client: file transfers and every exchange beyond the JSON calls below.
  BackendApiService& api() { return *api_; }

 protected:
  // A client on the configured base address; tests may hand in their own.
  CommonRepository();
  explicit CommonRepository(std::unique_ptr<BackendApiService> api);

  Task<OrderedJson> postJson(std::string path, OrderedJson body, JsonRequestOptions options = {});
  Task<OrderedJson> getJson(std::string path, std::optional<std::string> bearerToken,
                            std::string tokenType = "Bearer",
                            std::chrono::milliseconds timeout = kDefaultRequestTimeout);

 private:
  std::unique_ptr<BackendApiService> api_;
};

}  // namespace quorvel
