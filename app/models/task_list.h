#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A list of tasks, notes or documents (boxes "task_lists", "note_lists", "media_lists").
struct TaskList : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string name;
  // 32-bit ARGB.
  int64_t colorValue = 0;
  bool isShared = false;
  std::vector<std::string> sharedWith;
  int64_t sortOrder = 0;
  std::optional<int64_t> backgroundColorKey;
  // A file name under "assets/backgrounds/".
  std::optional<std::string> backgroundImageAsset;
  // "owner" or "subscriber" as the server names this account's role.
  std::optional<std::string> sharingRole;
  std::optional<std::string> sharedByUserId;
  std::optional<std::string> sharedByEmail;
  std::vector<std::string> sharedMemberEmails;
  // Set while the list is out of the active lists.
  std::optional<DateTime> archivedAt;

  bool isSharedOwner() const;
  // Another account's list that this account sees.
  bool isSharedCopy() const;
  bool isSharedSubscriber() const;
  // Everybody in the list: trimmed, non-blank, in UTF-16 order.
  std::vector<std::string> shareMembers() const;
};

}  // namespace quorvel
