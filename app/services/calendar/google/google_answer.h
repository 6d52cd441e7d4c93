#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "app/common/async/task.h"

namespace quorvel {

class HttpClient;
struct HttpRequest;

// An answer of Google or of the token relay, read whole.
struct GoogleAnswer {
  int status = 0;
  std::string body;
};

// Sends the request through `client` (null: the process-wide one) and reads at most `maxBytes` of
// the body, whatever the status.
Task<GoogleAnswer> sendForGoogleAnswer(std::shared_ptr<HttpClient> client, HttpRequest request,
                                       size_t maxBytes);

}  // namespace quorvel
