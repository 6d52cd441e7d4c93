/*
 * Tells which part this account plays in a shared list and gathers the people involved into one
 * sorted list. Role names are compared exactly, so letter case counts.
 */
#include "app/models/task_list.h"

#include <algorithm>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {

bool TaskList::isSharedOwner() const { return isShared && sharingRole == "owner"; }

// A list with a sharedByUserId but no role counts as a copy, because an empty optional differs
// from "owner".
bool TaskList::isSharedCopy() const { return sharedByUserId.has_value() && sharingRole != "owner"; }

bool TaskList::isSharedSubscriber() const { return sharingRole == "subscriber"; }

std::vector<std::string> TaskList::shareMembers() const {
  // Exact duplicates go before trimming, so " a" and "a" both stay (as the same text twice).
  std::vector<std::string> unique;
  auto add = [&](const std::string& text) {
    if (std::find(unique.begin(), unique.end(), text) == unique.end()) unique.push_back(text);
  };
  for (const auto& text : sharedWith) add(text);
  for (const auto& text : sharedMemberEmails) add(text);
  if (sharedByEmail) add(*sharedByEmail);

  std::vector<std::string> members;
  for (const auto& text : unique) {
    std::string_view trimmed = trimUnicode(text);
    if (!trimmed.empty()) members.emplace_back(trimmed);
  }
  // Sorting follows trimming, since leading blanks would otherwise affect the order.
  std::sort(members.begin(), members.end(),
            [](const std::string& a, const std::string& b) { return compareUtf16(a, b) < 0; });
  return members;
}

}  // namespace quorvel
