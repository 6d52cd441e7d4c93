#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/app_theme.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/views/common/module_card_actions.h"
#include "app/ui/views/common/module_card_box.h"
#include "app/ui/views/common/module_card_gestures.h"

namespace quorvel {
class SyncProvider;
}

namespace quorvel::ui {

// What the tasks page hands its rows, cards and board: the holder, the texts and the task sheet.
struct TasksViewContext {
  TasksProvider& tasks;
  const CatalogHolder& catalog;
  std::function<void(const TaskPtr&)> openTask = {};
  // A new task in this list.
  std::function<void(const std::string& listId)> newTask = {};
  // What a long pull of the page opens; none: the search set over the page, if any.
  std::function<void()> showSearch = {};
  // The sync holder, whose pass a short pull starts; none: the pull offers no sync.
  SyncProvider* sync = nullptr;
  // The add button's capture gesture; none: it adds a task too.
  std::function<void()> quickCapture = {};
};

// The subtasks without a deletion time, in their stored order.
std::vector<const TaskSubtask*> liveSubtasks(const TaskItem& task);
// How much a card has to show, 0..1: the weight of its tile in the mosaic.
double taskContentScore(const TaskItem& task);
inline constexpr color::Argb kTaskCheckColor = 0xFF2196F3;
inline constexpr color::Argb kOverdueColor = 0xFFF44336;

// How the filled box of a row or card is painted: the task's colour, with the importance accent
// at its left edge.
class TaskBoxPaint {
 public:
  explicit TaskBoxPaint(double radius) : radius_(radius) {}
  void setTask(const TaskItem& task);
  // Fills the box and clips to it; the caller draws the content over it and restores `cr`.
  void fill(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;

 private:
  double radius_;
  std::optional<int64_t> colorKey_;
  std::optional<color::Argb> accent_;
};

// The filled box of a card, which takes the card's input.
class TaskBox : public Gtk::EventBox {
 public:
  explicit TaskBox(double radius);
  void setTask(const TaskItem& task);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  TaskBoxPaint paint_;
};

// The filled box of a row. The row's swipe area takes the input, so this one has no input window
// of its own.
class TaskRowBox : public ChildSizedBin {
 public:
  explicit TaskRowBox(double radius) : paint_(radius) {}
  void setTask(const TaskItem& task);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  TaskBoxPaint paint_;
};

// The due date line of rows and cards: calendar icon and "MMMd" date, red with an "Overdue"
// badge when overdue. Hidden without a due date.
class TaskDueLine : public Gtk::Box {
 public:
  TaskDueLine();
  void setTask(const TaskItem& task, const AppLocalizations& l10n, const std::string& language);

 private:
  AppIcon icon_{"calendar_today", 12};
  Gtk::Label date_;
  Gtk::Label badge_;
};

// The live subtasks of a task as lines of a check box and the text; a tap toggles one.
class SubtaskLines : public Gtk::Box {
 public:
  SubtaskLines(int checkSize, int textSize, bool ellipsize);
  void setTask(const TaskPtr& task, std::function<void(const std::string& subtaskId)> toggle);

 private:
  // Runs the toggle once the check box's own signal is over: the holder's change rebuilds the
  // lines.
  void fire(std::string subtaskId);

  std::function<void(const std::string&)> toggle_;
  int checkSize_;
  int textSize_;
  bool ellipsize_;
  std::vector<sigc::connection> connections_;
};

class TaskActions;

// The completion check box of a row or card: it shows the task's state, and a click asks for
// the toggle; the holder's notification sets the box again, so a refused completion leaves it as
// it was.
class CompletionCheck : public Gtk::CheckButton {
 public:
  CompletionCheck(std::function<TaskPtr()> currentTask, TaskActions& actions);
  // Shows the task's state and names the box after it.
  void bind(const TaskItem& task, const AppLocalizations& l10n);

 private:
  bool binding_ = false;
};

// The keys a task's row and card share, for `ModuleItemGestures::keys`: Ctrl+Enter toggles
// completion (what a swipe does).
std::optional<bool> completionKey(const GdkEventKey& key, TaskActions& actions,
                                  const TaskPtr& task);

// Completion, the context menu and its dialogs, shared by every row and card of the page.
class TaskActions : public ModuleItemActions {
 public:
  TaskActions(TasksViewContext& context, Gtk::Widget& page);

  // Toggles completion; a task waiting for an open task is refused with a snack bar.
  void toggleCompleted(const TaskPtr& task);
  void open(const TaskPtr& task);
  void toggleSubtask(const TaskPtr& task, const std::string& subtaskId);
  // Moves `task` to the column's status (the board); refused like a completion.
  void setStatus(const std::string& taskId, TaskStatus status);

  // The context menu: at the pointer of `trigger`, else below `anchor`.
  std::shared_ptr<AppMenu> showMenu(Gtk::Widget& anchor, const TaskPtr& task,
                                    const GdkEvent* trigger = nullptr);
  void confirmDelete(const TaskPtr& task);
  void showMoveToList(const TaskPtr& task);
  void showColorPicker(const TaskPtr& task);

  const TaskPtr& menuTask() const { return menuTask_; }

 private:
  void reportBlocked(const TaskPtr& blocker);
  Task<void> runToggle(TaskPtr task);
  Task<void> runStatus(TaskPtr task, TaskStatus status);

  TasksViewContext& context_;
  TaskPtr menuTask_;
};

}  // namespace quorvel::ui
