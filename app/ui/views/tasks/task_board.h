#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/views/common/module_page_frame.h"
#include "app/ui/views/tasks/task_card.h"

namespace quorvel::ui {

// A status column of the board: title, count and the cards; a task card dropped on it takes its
// status.
class BoardColumn : public Gtk::EventBox {
 public:
  static constexpr int kWidth = 300;
  BoardColumn(TaskActions& actions, const CatalogHolder& catalog, TaskStatus status);

  void setTasks(std::vector<TaskPtr> tasks);
  TaskStatus status() const { return status_; }
  const std::vector<TaskPtr>& tasks() const { return tasks_; }
  std::string title() const { return title_.get_text(); }
  std::string countText() const { return count_.get_text(); }
  bool showsEmptyHint() const { return body_.get_visible_child_name() == "empty"; }
  // The cards at their natural height, 8 px apart; only the cards in view are widgets.
  RowColumnGrid& cards() { return cards_; }
  // Whether a drop of the task would be taken: not for a task of this column.
  bool takes(const std::string& taskId) const;
  // What a drop runs: false (refused) for a task of this column.
  bool drop(const std::string& taskId);
  // Whether a drag over the column lights it up as the place for its card.
  bool lit() const { return get_style_context()->has_class("app-drop-target"); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  TaskActions& actions_;
  const CatalogHolder& catalog_;
  TaskStatus status_;
  std::vector<TaskPtr> tasks_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Label count_;
  Gtk::Stack body_;
  RowColumnGrid cards_;
  Gtk::Label empty_;
};

// The status board: To do, Doing and Done side by side in a horizontal scroller.
class TaskBoard : public Gtk::ScrolledWindow {
 public:
  TaskBoard(TaskActions& actions, const CatalogHolder& catalog);
  // The items are the active tasks followed by the shown completed ones.
  void setTasks(const std::vector<TaskPtr>& items, double topInset, double bottomPadding);
  BoardColumn& column(TaskStatus status) { return *columns_[static_cast<size_t>(status)]; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  std::array<std::unique_ptr<BoardColumn>, 3> columns_;
};

}  // namespace quorvel::ui
