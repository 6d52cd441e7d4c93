/*
 * Reads invitations from a server reply, skipping elements that are not objects or lack an id, but
 * throwing on a known field of the wrong type.
 */
#include "app/models/pending_invitation.h"

#include "app/common/common_repository_exception.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

// Absent and null read as empty; any other type than text fails the load.
std::string readText(const OrderedJson& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  if (!found->is_string()) throw CommonRepositoryException::withKey("invalidBackendResponse");
  return std::string(trimUnicode(found->get_ref<const std::string&>()));
}

}  // namespace

std::string PendingInvitation::inviterLabel() const {
  // Trimmed again because the struct can also be filled without fromJson.
  std::string name(trimUnicode(inviterName));
  return name.empty() ? inviterEmail : name;
}

std::optional<PendingInvitation> PendingInvitation::fromJson(const OrderedJson& json) {
  if (!json.is_object()) return std::nullopt;
  // The values fill the members by position, so their order must follow the declaration. All
  // fields are read before the id is tested, so a wrongly typed one throws even when the id is
  // blank.
  PendingInvitation invitation{readText(json, "id"), readText(json, "module"),
                               readText(json, "list_name"), readText(json, "inviter_name"),
                               readText(json, "inviter_email")};
  // Not used, but held to the same rule.
  readText(json, "expires_at");
  if (invitation.id.empty()) return std::nullopt;
  return invitation;
}

std::vector<PendingInvitation> readPendingInvitations(const OrderedJson& reply) {
  std::vector<PendingInvitation> invitations;
  if (!reply.is_object()) return invitations;
  auto list = reply.find("invitations");
  if (list == reply.end() || !list->is_array()) return invitations;
  for (const OrderedJson& element : *list) {
    // A skipped element costs only itself, whereas a throw also discards the invitations already
    // collected.
    if (auto invitation = PendingInvitation::fromJson(element))
      invitations.push_back(std::move(*invitation));
  }
  return invitations;
}

}  // namespace quorvel
