#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/ui/components/common/app_icons.h"
#include "app/ui/views/common/module_row_parts.h"
#include "app/ui/views/tasks/swipe_to_complete.h"
#include "app/ui/views/tasks/task_parts.h"

namespace quorvel::ui {

// One task of the list layout: the swipe wrapper, the coloured box with the check box, title,
// due date and subtask count, the trailing buttons and the subtask lines when expanded. The
// virtual list hands a row from task to task as it scrolls (`bind`).
class TaskRow : public Gtk::Box {
 public:
  static constexpr int kHeaderHeight = 48;
  static constexpr int kSubtaskLineHeight = 32;
  // The height a row takes in the list.
  static int heightFor(const TaskItem& task, bool expanded);

  struct Hooks {
    TaskActions& actions;
    const CatalogHolder& catalog;
    std::function<void(const std::string& taskId)> toggleExpanded;
    // A row dropped on this one (reordering), by the dragged task's id.
    std::function<void(const std::string& draggedId, const std::string& targetId)> dropped;
    // Alt+Up / Alt+Down on a row that can be dragged: one place earlier (-1) or later (+1).
    std::function<void(const std::string& taskId, int delta)> move = {};
  };
  explicit TaskRow(Hooks hooks);

  // `reorderIndex` -1: no drag handle.
  void bind(const TaskPtr& task, int reorderIndex, bool expanded);
  const TaskPtr& task() const { return task_; }
  bool expanded() const { return expanded_; }

  SwipeToComplete& swipe() { return swipe_; }
  Gtk::CheckButton& check() { return check_; }
  Gtk::Button& moreButton() { return more_; }
  Gtk::Button& expandButton() { return ensureExpand(); }
  Gtk::Widget& dragHandle() { return handle_; }
  Gtk::EventBox& header() { return header_; }
  Gtk::Label& subtitleCount() { return ensureSubtitle().count; }
  TaskDueLine& dueLine() { return ensureSubtitle().due; }
  SubtaskLines& subtaskLines() { return ensureSubtasks(); }

 private:
  void paintSwipeBackground(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
  std::optional<bool> onKey(const GdkEventKey& key);
  // The subtask lines and their revealer are made when a row first opens: most rows never do,
  // and the revealer brings windows of its own.
  SubtaskLines& ensureSubtasks();
  // The due date and subtask count line, the icons and the expand button are made when a task
  // first needs them: most rows show none, and every widget made costs the list's first frame.
  struct Subtitle {
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 0};
    TaskDueLine due;
    Gtk::Box countBox{Gtk::ORIENTATION_HORIZONTAL, 4};
    AppIcon countIcon{"checklist", 12};
    Gtk::Label count;
  };
  Subtitle& ensureSubtitle();
  ModuleRowButton& ensureExpand();
  // `slot` keeps an icon of the trailing line; it is made and put in its place when first shown.
  void showTrailingIcon(std::unique_ptr<AppIcon>& slot, const char* name, bool shown);

  Hooks hooks_;
  TaskPtr task_;
  bool expanded_ = false;
  bool expandWanted_ = false;
  int reorderIndex_ = -1;
  // The handle starts out a drag source (made so in the constructor).
  bool handleActive_ = true;
  SwipeToComplete swipe_;
  TaskRowBox box_{6};
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox header_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  CompletionCheck check_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label title_;
  std::unique_ptr<Subtitle> subtitle_;
  Gtk::Box trailing_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::unique_ptr<AppIcon> attachment_;
  std::unique_ptr<AppIcon> bell_;
  std::unique_ptr<ModuleRowButton> expand_;
  ModuleRowButton more_;
  ModuleRowHandle handle_;
  std::unique_ptr<Gtk::Revealer> reveal_;
  std::unique_ptr<SubtaskLines> subtasks_;
};

}  // namespace quorvel::ui
