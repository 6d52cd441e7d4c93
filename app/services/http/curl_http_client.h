#pragma once

#include <memory>

#include "app/services/http/http_client.h"

namespace quorvel {

namespace detail {
class CurlMulti;
}

// libcurl's multi interface driven by the GLib default main context: socket watches and curl's
// timer are GLib sources, so every callback runs on the main thread. Main thread only. Requests in
// flight keep the machinery alive after the client is gone.
class CurlHttpClient final : public HttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;

  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;

 private:
  std::shared_ptr<detail::CurlMulti> multi_;
};

}  // namespace quorvel
