#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/task_list.h"
#include "app/services/preferences/preference_store.h"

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

using ListPtrs = std::vector<std::shared_ptr<const TaskList>>;

// The list with the id among `lists`; none for no id or one not among them.
inline std::shared_ptr<const TaskList> listWithId(const ListPtrs& lists,
                                                  const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const auto& list : lists) {
    if (list->id == *id) return list;
  }
  return nullptr;
}

// The first of the lists, or none: the selection after the selected list was archived (no
// inbox then, the archived list still holds its records).
inline std::optional<std::string> firstListId(const ListPtrs& lists) {
  return lists.empty() ? std::nullopt : std::optional<std::string>(lists.front()->id);
}

// The records of one list, in their given order.
template <typename R>
std::vector<std::shared_ptr<const R>> recordsInList(
    const std::vector<std::shared_ptr<const R>>& records, const std::string& listId) {
  std::vector<std::shared_ptr<const R>> found;
  for (const auto& record : records) {
    if (record->listId == listId) found.push_back(record);
  }
  return found;
}

// The records of a module's view, tried in this order: the selected project's, those carrying a
// filtered tag, every one when no list is selected, else the selected list's (`forList` with its
// id). `read` is the module repository, whose reads are named by the module.
template <typename Repository, typename R, typename ForList>
std::vector<std::shared_ptr<const R>> scopeRecords(
    const Repository& read, const std::optional<std::string>& projectId,
    const std::vector<std::string>& tagFilter, const std::optional<std::string>& selectedListId,
    std::vector<std::shared_ptr<const R>> (Repository::*forProject)(const std::string&) const,
    std::vector<std::shared_ptr<const R>> (Repository::*withTags)(const std::vector<std::string>&)
        const,
    std::vector<std::shared_ptr<const R>> (Repository::*all)() const, ForList&& forList) {
  if (projectId) return (read.*forProject)(*projectId);
  if (!tagFilter.empty()) return (read.*withTags)(tagFilter);
  if (!selectedListId) return (read.*all)();
  return forList(*selectedListId);
}

// The selected list is kept across starts; none removes the stored choice.
inline void writeSelectedListId(PreferenceStore& preferences, std::string_view key,
                                const std::optional<std::string>& listId) {
  if (listId) {
    preferences.setString(key, *listId);
  } else {
    preferences.remove(key);
  }
}

// The stored selection, when it names one of the lists.
inline std::optional<std::string> storedListId(const PreferenceStore& preferences,
                                               std::string_view key, const ListPtrs& lists) {
  auto stored = preferences.getString(key);
  if (stored && listWithId(lists, stored)) return stored;
  return std::nullopt;
}

}  // namespace quorvel
