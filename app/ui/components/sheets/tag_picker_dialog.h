#pragma once

#include <gtkmm.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class TasksProvider;
}

namespace quorvel::ui {

// The tag colours, in the order they are offered; the first is a new tag's.
inline constexpr std::array<int64_t, 8> kTagPalette = {
    0xFF2196F3, 0xFF4CAF50, 0xFFF44336, 0xFFFF9800, 0xFF9C27B0, 0xFF00BCD4, 0xFFE91E63, 0xFF795548};

// Where a picker's tags live and how it looks: the module's holder, colour set and edit hint.
// Holder failures of a change leave the picker as it was.
struct TagPickerStore {
  std::function<std::vector<TaskTagPtr>()> tags;
  std::function<TaskTagPtr(int64_t color, const std::string& name)> create;
  std::function<void(const TaskTag&)> update;
  std::function<void(const std::string& id)> remove;
  const TabTheme* tabTheme = &TabThemes::blue;
  const std::string& (AppLocalizations::*editNameHint)() const = &AppLocalizations::taskTagNameHint;
  // Chips to tick with a "New tag" button below them that asks for a name and creates the tag in
  // this colour, shown ticked (no editing or deleting); none: as `allowTagManagement` says.
  std::optional<int64_t> promptedNewTagColor = std::nullopt;
  // The content's width; 0: the picker's own.
  int width = 0;
  // The width is the most the content takes: it narrows with the window, inset 32 px from the
  // window's sides and 24 px from its top and bottom.
  bool widthIsMaximum = false;
  const std::string& (AppLocalizations::*title)() const = &AppLocalizations::taskTags;
  const std::string& (AppLocalizations::*emptyText)() const = &AppLocalizations::taskTagEmpty;

  // The tags of a module's holder (tasks, notes, events, documents), stored there at once.
  template <typename Holder>
  static TagPickerStore of(Holder& holder) {
    TagPickerStore store;
    store.tags = [&holder] { return holder.tags(); };
    store.create = [&holder](int64_t color, const std::string& name) {
      return holder.createTag(color, name);
    };
    store.update = [&holder](const TaskTag& tag) { holder.updateTag(tag); };
    store.remove = [&holder](const std::string& id) { holder.deleteTag(id); };
    return store;
  }
  static TagPickerStore forTasks(TasksProvider& tasks);
};

// Chooses tags of a module (the tasks module's by default). With management on (the task sheet)
// tags can also be created, edited and deleted, each change stored at once; off (the tag filter)
// the tags are chips to tick. Answers the ticked ids in ticking order on OK, none otherwise.
class TagPickerDialog : public Gtk::Box {
 public:
  static std::shared_ptr<DialogHandle<std::vector<std::string>>> show(
      Gtk::Widget& context, std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
      TasksProvider& tasks, const CatalogHolder& catalog, bool allowTagManagement,
      DialogCallback<std::vector<std::string>> onResult);
  static std::shared_ptr<DialogHandle<std::vector<std::string>>> show(
      Gtk::Widget& context, std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
      TagPickerStore store, const CatalogHolder& catalog, bool allowTagManagement,
      DialogCallback<std::vector<std::string>> onResult);

  TagPickerDialog(std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
                  TasksProvider& tasks, const CatalogHolder& catalog, bool allowTagManagement,
                  DialogHandle<std::vector<std::string>>& handle);
  TagPickerDialog(std::vector<TaskTagPtr> tags, std::vector<std::string> selected,
                  TagPickerStore store, const CatalogHolder& catalog, bool allowTagManagement,
                  DialogHandle<std::vector<std::string>>& handle);

  const std::vector<std::string>& selected() const { return selected_; }
  // At most this wide (0: no bound), however wide the chips would lie in one line.
  void setMaximumWidth(int width) { maximumWidth_ = width; }
  const std::vector<TaskTagPtr>& tags() const { return tags_; }
  Gtk::Entry& newTagField() { return newName_; }
  int64_t newTagColor() const { return newColor_; }
  void setNewTagColor(int64_t color);
  void toggle(const std::string& id);
  void addTag();
  // The name prompt of a picker with `promptedNewTagColor`.
  void promptNewTag();
  // What the prompt answers: a tag of that name, ticked; a blank name creates nothing.
  void createPromptedTag(const std::string& name);
  void editTag(const std::string& id);
  void deleteTag(const std::string& id);
  void confirm();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  void refresh();
  bool open() const;

  int maximumWidth_ = 0;
  std::vector<TaskTagPtr> tags_;
  std::vector<std::string> selected_;
  TagPickerStore store_;
  const CatalogHolder& catalog_;
  bool manage_;
  std::weak_ptr<DialogHandle<std::vector<std::string>>> handle_;
  int64_t newColor_ = kTagPalette[0];
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::FlowBox chips_;
  Gtk::ToggleButton colorButton_;
  Gtk::Revealer palette_;
  Gtk::Label colorDot_;
  Gtk::Entry newName_;
  AliveToken alive_;
};

}  // namespace quorvel::ui
