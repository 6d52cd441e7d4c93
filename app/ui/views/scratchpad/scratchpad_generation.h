#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/common/text/unicode_text.h"
#include "app/providers/scratchpad/scratchpad_generation_plan.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel::ui {

// The choices of the generate menu.
enum class ScratchpadGenerateAction { tasks, note, documents };

// The id of the module's inbox (by its trimmed, lower-cased name), created when missing.
template <typename Holder>
std::string ensureInboxListId(Holder& holder) {
  const std::string inbox = toLowerCase(trimUnicode(defaultInboxListName()));
  for (const auto& list : holder.lists())
    if (toLowerCase(trimUnicode(list->name)) == inbox) return list->id;
  return holder.createList(defaultInboxListName())->id;
}

// The module's lists as (id, name) in the holder's order, the inbox (ensured) moved to the front.
template <typename Holder>
std::vector<std::pair<std::string, std::string>> targetListChoices(Holder& holder) {
  const std::string inboxId = ensureInboxListId(holder);
  std::vector<std::pair<std::string, std::string>> choices;
  for (const auto& list : holder.lists()) {
    if (list->id == inboxId)
      choices.insert(choices.begin(), {list->id, list->name});
    else
      choices.emplace_back(list->id, list->name);
  }
  return choices;
}

}  // namespace quorvel::ui
