#pragma once

#include <gtkmm.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ui/components/common/animation.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/common/tile_grids.h"
#include "app/ui/views/tasks/task_board.h"
#include "app/ui/views/tasks/task_card.h"
#include "app/ui/views/tasks/task_row.h"

namespace quorvel::ui {

// The rows of the list layout in one column: open tasks, the "Completed" header and the
// completed tasks, each as tall as it needs (a row with its subtasks open is taller).
class TaskListGrid : public VirtualTileGrid {
 public:
  TaskListGrid(std::function<double(std::size_t)> height, Create create, Update update)
      : VirtualTileGrid(std::move(create), std::move(update)), height_(std::move(height)) {}

 protected:
  void place(double width) override;

 private:
  std::function<double(std::size_t)> height_;
};

// Draws its child scaled about its middle (the add button growing in and shrinking away).
class ScaleBin : public Gtk::Bin {
 public:
  void setScale(double scale);
  double scale() const { return scale_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  double scale_ = 1;
};

// The page of the tasks module: the tasks of the holder's scope in its layout (list, tiles,
// cards, grid or board), the empty states, the assigned-to-me header and the add button. It
// keeps no state of its own beyond the open subtask lists of rows; every notification of the
// holder refreshes it.
class TasksView : public Gtk::Overlay {
 public:
  explicit TasksView(TasksViewContext context);
  ~TasksView() override;

  // What the page shows now: "allTasks", "plusHint", "emptyText", "nothing", or the layout
  // ("list", "tiles", "cards", "grid", "board").
  const std::string& contentKey() const { return contentKey_; }
  Gtk::Widget* content() const { return content_.get(); }
  bool headerShown() const { return header_.get_visible(); }
  double topInset() const { return topInset_; }
  std::string emptyText() const {
    return emptyLabel_ ? std::string(emptyLabel_->get_text()) : std::string();
  }
  AddButton& addButton() { return addButton_; }
  // What the add button's capture gesture opens (none: a new task).
  void setQuickCapture(std::function<void()> capture) {
    context_.quickCapture = std::move(capture);
  }
  // Whether the add button is there to take input (it scales in and out over 280 ms).
  bool addButtonShown() const { return addShown_; }
  double addButtonScale() const { return addHolder_.scale(); }
  // The items of the current layout in order (open, then shown completed).
  const std::vector<TaskPtr>& items() const { return items_; }
  // The realised row or card of a task (list: the row of its key), else nullptr.
  TaskRow* rowFor(const std::string& taskId);
  TaskCard* cardFor(const std::string& taskId);
  TaskBoard* board() { return dynamic_cast<TaskBoard*>(content_.get()); }
  VirtualTileGrid* grid() { return dynamic_cast<VirtualTileGrid*>(content_.get()); }
  PullToSearchWrapper* pullWrapper() { return pull_.get(); }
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

 private:
  void refresh();
  void setContent(const std::string& key, bool hasRows);
  std::unique_ptr<Gtk::Widget> buildContent(const std::string& key);
  void fillContent();
  void applyExpansionSignal();
  void styleHeader();
  void showAddButton(bool shown);

  TasksViewContext context_;
  TaskActions actions_;
  Gtk::Stack pages_;
  Gtk::Label allTasks_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label header_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<PullToSearchWrapper> pull_;
  std::unique_ptr<Gtk::Widget> content_;
  std::string contentKey_;
  bool contentScrolls_ = false;
  Gtk::Label* emptyLabel_ = nullptr;
  AddButton addButton_;
  ScaleBin addHolder_;
  Animation addScale_{280, curves::easeOutBack};
  bool addShown_ = false;
  std::vector<TaskPtr> active_;
  std::vector<TaskPtr> completed_;
  std::vector<TaskPtr> items_;
  std::vector<std::string> listKeys_;
  std::set<std::string> expanded_;
  int64_t lastSignal_ = 0;
  double topInset_ = 64;
};

}  // namespace quorvel::ui
