#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel::ui {

// What a module's left menu reads and changes of the module's holder: its lists, the selection,
// the list operations and the tag filter. The menu keeps one of these for as long as anything
// it opened may answer (a snack bar outlives the menu), so it holds the holder, never the menu.
class LeftMenuLists {
 public:
  virtual ~LeftMenuLists() = default;

  virtual sigc::connection addListener(sigc::slot<void()> listener) = 0;
  virtual const std::vector<TaskListPtr>& lists() const = 0;
  virtual std::vector<TaskListPtr> archivedLists() const = 0;
  virtual const std::optional<std::string>& selectedListId() const = 0;
  virtual void selectList(std::optional<std::string> listId) = 0;
  virtual void createList(const std::string& name) = 0;
  virtual void updateList(const TaskList& list) = 0;
  virtual void setListBackground(const TaskList& list, std::optional<int64_t> colorKey,
                                 std::optional<std::string> imageAsset) = 0;
  virtual void setListArchived(const std::string& listId, bool archived) = 0;
  virtual void reorderLists(size_t from, size_t to) = 0;
  virtual void shareList(const std::string& listId, const std::string& email) = 0;
  virtual void unshareList(const std::string& listId, const std::string& email) = 0;
  virtual void leaveSharedList(const std::string& listId) = 0;
  virtual void deleteList(const std::string& listId) = 0;
  // The signed-in address as the module knows it; empty when it keeps none.
  virtual std::string accountEmail() const = 0;

  virtual std::vector<TaskTagPtr> tags() const = 0;
  virtual const std::vector<std::string>& tagFilter() const = 0;
  virtual void selectTagFilter(std::vector<std::string> tagIds) = 0;
  virtual TaskTagPtr createTag(int64_t color, const std::string& name) = 0;
  virtual void updateTag(const TaskTag& tag) = 0;
  virtual void deleteTag(const std::string& tagId) = 0;
};

// The module holders offer these operations under the same names: one adapter serves them all.
template <typename Holder>
class LeftMenuListsOf final : public LeftMenuLists {
 public:
  explicit LeftMenuListsOf(Holder& holder) : holder_(holder) {}

  sigc::connection addListener(sigc::slot<void()> listener) override {
    return holder_.addListener(std::move(listener));
  }
  const std::vector<TaskListPtr>& lists() const override { return holder_.lists(); }
  std::vector<TaskListPtr> archivedLists() const override { return holder_.archivedLists(); }
  const std::optional<std::string>& selectedListId() const override {
    return holder_.selectedListId();
  }
  void selectList(std::optional<std::string> listId) override {
    holder_.selectList(std::move(listId));
  }
  void createList(const std::string& name) override { holder_.createList(name); }
  void updateList(const TaskList& list) override { holder_.updateList(list); }
  void setListBackground(const TaskList& list, std::optional<int64_t> colorKey,
                         std::optional<std::string> imageAsset) override {
    holder_.setListBackground(list, colorKey, std::move(imageAsset));
  }
  void setListArchived(const std::string& listId, bool archived) override {
    holder_.setListArchived(listId, archived);
  }
  void reorderLists(size_t from, size_t to) override { holder_.reorderLists(from, to); }
  void shareList(const std::string& listId, const std::string& email) override {
    holder_.shareList(listId, email);
  }
  void unshareList(const std::string& listId, const std::string& email) override {
    holder_.unshareList(listId, email);
  }
  void leaveSharedList(const std::string& listId) override { holder_.leaveSharedList(listId); }
  void deleteList(const std::string& listId) override { holder_.deleteList(listId); }
  std::string accountEmail() const override {
    if constexpr (requires { holder_.accountEmail(); }) {
      return holder_.accountEmail().value_or("");
    } else {
      return {};
    }
  }

  std::vector<TaskTagPtr> tags() const override { return holder_.tags(); }
  const std::vector<std::string>& tagFilter() const override { return holder_.tagFilter(); }
  void selectTagFilter(std::vector<std::string> tagIds) override {
    holder_.selectTagFilter(std::move(tagIds));
  }
  TaskTagPtr createTag(int64_t color, const std::string& name) override {
    return holder_.createTag(color, name);
  }
  // A holder whose tags are never edited ignores these (its tag filter offers no edits).
  void updateTag(const TaskTag& tag) override {
    if constexpr (requires { holder_.updateTag(tag); }) holder_.updateTag(tag);
  }
  void deleteTag(const std::string& tagId) override {
    if constexpr (requires { holder_.deleteTag(tagId); }) holder_.deleteTag(tagId);
  }

 private:
  Holder& holder_;
};

}  // namespace quorvel::ui
