#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

// The list and tag changes of a module holder with lists (tasks, notes): each calls the module
// repository, reloads and notifies once. `Holder` derives from this, befriends it and has
//   repository_            the module repository (a pointer), its list and tag writes named alike
//   lists_, selectedListId_, tagFilter_, kDefaultListColor
//   reloadAndNotify(), writeSelectedListId(), notifyListeners()
//   afterListRemoved(bool wasSelected)   reload, keep a list selected, notify
// The definitions are in list_holder_edits_impl.h, instantiated once by each holder.
template <typename Holder>
class ListHolderEdits {
 public:
  using ListPtr = std::shared_ptr<const TaskList>;
  using TagPtr = std::shared_ptr<const TaskTag>;

  ListPtr createList(const std::string& name);
  void updateList(const TaskList& list);
  // Both fields as given, so one choice clears the other.
  void setListBackground(const TaskList& list, std::optional<int64_t> colorKey,
                         std::optional<std::string> imageAsset);
  // Archiving the selected list selects the first of the others.
  void setListArchived(const std::string& listId, bool archived);
  // A drag within the lists: `to` is the gap the list is dropped in.
  void reorderLists(size_t from, size_t to);
  void shareList(const std::string& listId, const std::string& email);
  void unshareList(const std::string& listId, const std::string& email);
  void leaveSharedList(const std::string& listId);
  void deleteList(const std::string& listId);
  TagPtr createTag(int64_t colorValue, const std::string& name);
  void updateTag(const TaskTag& tag);
  // Also takes the tag out of the tag filter.
  void deleteTag(const std::string& tagId);
  void clearProjectReferences(const std::string& projectId);
  // The project picker's form: `done` runs once the records have reloaded.
  void clearProjectReferences(const std::string& projectId, std::function<void()> done);

 private:
  Holder& holder() { return static_cast<Holder&>(*this); }
};

}  // namespace quorvel
