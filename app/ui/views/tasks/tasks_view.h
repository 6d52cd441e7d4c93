#pragma once

#include <gtkmm.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/common/module_page_frame.h"
#include "app/ui/views/tasks/task_board.h"
#include "app/ui/views/tasks/task_card.h"
#include "app/ui/views/tasks/task_row.h"

namespace quorvel::ui {

// The page of the tasks module: the tasks of the holder's scope in its layout (list, tiles,
// cards, grid or board), the empty states, the assigned-to-me header and the add button. It
// keeps no state of its own beyond the open subtask lists of rows; every notification of the
// holder refreshes it.
class TasksView : public ModulePageFrame {
 public:
  explicit TasksView(TasksViewContext context);
  ~TasksView() override;

  // What the page shows now (contentKey): "allTasks", "plusHint", "emptyText", "nothing", or the
  // layout ("list", "tiles", "cards", "grid", "board").
  bool headerShown() const { return header_.get_visible(); }
  double topInset() const { return topInset_; }
  std::string emptyText() const { return emptyLabelText(); }
  // What the add button's capture gesture opens (none: a new task).
  void setQuickCapture(std::function<void()> capture) {
    context_.quickCapture = std::move(capture);
  }
  // The items of the current layout in order (open, then shown completed).
  const std::vector<TaskPtr>& items() const { return items_; }
  // The realised row or card of a task (list: the row of its key), else nullptr.
  TaskRow* rowFor(const std::string& taskId);
  TaskCard* cardFor(const std::string& taskId);
  TaskBoard* board() { return dynamic_cast<TaskBoard*>(content()); }
  TaskActions& actions() { return actions_; }
  bool expanded(const std::string& taskId) const { return expanded_.contains(taskId); }

  // The reorders a drop runs (public so that tests and the keyboard share the path).
  void dropRow(const std::string& draggedId, const std::string& targetId);
  void dropCard(const std::string& draggedId, const std::string& targetId);
  // The keyboard's reorder: the task one place earlier (-1) or later (+1) among the open rows
  // (list) or the cards; it stays in view and keeps the focus.
  void moveTask(const std::string& taskId, int delta);
  void toggleExpanded(const std::string& taskId);
  // Opens the sheet for a new task in the selected list (else the first list); nothing without.
  void addTask();

 protected:
  void addItem() override { addTask(); }
  const std::function<void()>& quickCapture() const override { return context_.quickCapture; }
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key) override;

 private:
  void refresh();
  std::unique_ptr<Gtk::Widget> buildList();
  void fillContent();
  void applyExpansionSignal();
  void styleHeader();

  TasksViewContext context_;
  TaskActions actions_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label header_;
  std::vector<TaskPtr> active_;
  std::vector<TaskPtr> completed_;
  std::vector<TaskPtr> items_;
  std::set<std::string> expanded_;
  int64_t lastSignal_ = 0;
  double topInset_ = 64;
};

}  // namespace quorvel::ui
