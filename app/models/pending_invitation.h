#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"

namespace quorvel {

// A list that another account offers to share with the user, waiting for an answer. Every text
// comes from that other account: screens show it as plain text.
struct PendingInvitation {
  std::string id;
  // The backend key of the shared list's module ("tasks", "notes", "documents", ...).
  std::string module;
  std::string listName;
  std::string inviterName;
  std::string inviterEmail;

  // The inviter's name trimmed when it is not blank, else the e-mail.
  std::string inviterLabel() const;

  // One element of the list reply: none for a non-object or a blank id. A known field that is
  // present with another type than text (null aside) throws CommonRepositoryException
  // ("invalidBackendResponse"): the whole load fails.
  static std::optional<PendingInvitation> fromJson(const OrderedJson& json);

  friend bool operator==(const PendingInvitation&, const PendingInvitation&) = default;
};

// The list reply's "invitations" in the server's order; a value there that is not an array gives
// none. Throws as fromJson.
std::vector<PendingInvitation> readPendingInvitations(const OrderedJson& reply);

}  // namespace quorvel
