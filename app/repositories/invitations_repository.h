#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/pending_invitation.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

// The sharing calls of the backend: the invitations waiting for the signed-in user, and the answer
// to one of them. Every failure is the backend client's CommonRepositoryException; a 401 to a
// request with the session's token also ends the session (the client's revoked-token hook).
class InvitationsRepository : public CommonRepository {
 public:
  static constexpr const char* kListPath = "api/sharing/invitations";

  // On the configured backend; tests hand in their client.
  InvitationsRepository() = default;
  explicit InvitationsRepository(std::unique_ptr<BackendApiService> api)
      : CommonRepository(std::move(api)) {}

  Task<std::vector<PendingInvitation>> pending(std::string token, std::string tokenType);
  Task<void> accept(std::string id, std::string token, std::string tokenType);
  Task<void> decline(std::string id, std::string token, std::string tokenType);

  // The path of an answer: the id percent-encoded as one segment, whatever it holds.
  static std::string answerPath(const std::string& id, bool accept);

 private:
  Task<void> answer(std::string id, bool accept, std::string token, std::string tokenType);
};

}  // namespace quorvel
