#include "app/repositories/invitations_repository.h"

#include <utility>

#include "app/common/text/byte_text.h"

namespace quorvel {
namespace {

// Everything but letters, digits, '-', '_' and '~' is encoded, the dot too: an id "." or ".."
// would otherwise step out of its place in the path.
std::string encodedSegment(const std::string& text) { return percentEncoded(text, "-_~"); }

}  // namespace

std::string InvitationsRepository::answerPath(const std::string& id, bool accept) {
  return std::string(kListPath) + "/" + encodedSegment(id) + (accept ? "/accept" : "/decline");
}

Task<std::vector<PendingInvitation>> InvitationsRepository::pending(std::string token,
                                                                   std::string tokenType) {
  OrderedJson reply = co_await getJson(kListPath, std::move(token), std::move(tokenType));
  co_return readPendingInvitations(reply);
}

Task<void> InvitationsRepository::accept(std::string id, std::string token,
                                         std::string tokenType) {
  return answer(std::move(id), true, std::move(token), std::move(tokenType));
}

Task<void> InvitationsRepository::decline(std::string id, std::string token,
                                          std::string tokenType) {
  return answer(std::move(id), false, std::move(token), std::move(tokenType));
}

Task<void> InvitationsRepository::answer(std::string id, bool accept, std::string token,
                                         std::string tokenType) {
  JsonRequestOptions options;
  options.bearerToken = std::move(token);
  options.tokenType = std::move(tokenType);
  // The reply must be an object (the client sees to it); what it holds is not used. Named
  // locals: see task.h.
  std::string path = answerPath(id, accept);
  OrderedJson body = OrderedJson::object();
  co_await postJson(std::move(path), std::move(body), std::move(options));
}

}  // namespace quorvel
