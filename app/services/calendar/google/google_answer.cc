/*
 * Performs one HTTP exchange and returns its status with the body, using createHttpClient() when
 * the client is null; error statuses are returned like any other, for the caller to judge.
 */
#include "app/services/calendar/google/google_answer.h"

#include <utility>

#include "app/services/http/http_client.h"

namespace quorvel {

Task<GoogleAnswer> sendForGoogleAnswer(std::shared_ptr<HttpClient> client, HttpRequest request,
                                       size_t maxBytes) {
  if (!client) client = createHttpClient();
  std::unique_ptr<HttpResponse> response = co_await client->send(std::move(request));
  GoogleAnswer answer;
  answer.status = response->status();
  answer.body = co_await response->readAll(maxBytes);
  co_return answer;
}

}  // namespace quorvel
