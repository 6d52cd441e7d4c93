#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/task_list.h"

namespace quorvel {

// What keeps a module's selected list valid once its active lists were read again.
enum class ListSelectionFix { keep, forget, selectFirst, createInbox };

// In the project view a selected list that went is only forgotten (in memory). Otherwise a
// selected list that went, or no selection when `selectFirst`, moves to the first list. With no
// list at all the inbox is made when `createDefault`.
inline ListSelectionFix listSelectionFix(const std::vector<std::shared_ptr<const TaskList>>& lists,
                                         const std::optional<std::string>& selected,
                                         bool projectView, bool selectFirst, bool createDefault) {
  if (lists.empty()) return createDefault ? ListSelectionFix::createInbox : ListSelectionFix::keep;
  const bool listed = selected && std::any_of(lists.begin(), lists.end(), [&](const auto& list) {
                        return list->id == *selected;
                      });
  if (projectView) return selected && !listed ? ListSelectionFix::forget : ListSelectionFix::keep;
  if ((!selected && selectFirst) || (selected && !listed)) return ListSelectionFix::selectFirst;
  return ListSelectionFix::keep;
}

}  // namespace quorvel
