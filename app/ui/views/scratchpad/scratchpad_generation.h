#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/common/text/unicode_text.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel::ui {

// The choices of the generate menu.
enum class ScratchpadGenerateAction { tasks, note, documents };

// The task titles of a text: one per line, trimmed, one leading checkbox, bullet or number
// removed, empty lines dropped.
std::vector<std::string> scratchpadParagraphs(std::string_view text);

// The id of the module's inbox (by its trimmed, lower-cased name), created when missing.
template <typename Holder>
std::string ensureInboxListId(Holder& holder) {
  const std::string inbox = toLowerCase(trimUnicode(defaultInboxListName()));
  for (const auto& list : holder.lists())
    if (toLowerCase(trimUnicode(list->name)) == inbox) return list->id;
  return holder.createList(defaultInboxListName())->id;
}

}  // namespace quorvel::ui
