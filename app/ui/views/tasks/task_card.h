#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/components/common/fitted_card.h"
#include "app/ui/views/common/module_card_frame.h"
#include "app/ui/views/tasks/task_parts.h"

namespace quorvel::ui {

// One task as a card (the tile layouts and the board): check box and title, the due date when
// there is room, and the live subtasks. How much it shows follows the height it is offered.
class TaskCard : public FittedCard<TaskBox> {
 public:
  static constexpr double kCompactBelow = 150;
  static constexpr double kDueDateFrom = 130;
  enum class Kind { tile, board };

  TaskCard(TaskActions& actions, const CatalogHolder& catalog, Kind kind);

  void bind(const TaskPtr& task);
  // Alt with an arrow key: the card one place earlier (-1: left, up) or later (+1: right,
  // down). Unset: the card cannot be moved by keyboard (the board).
  std::function<void(const std::string& taskId, int delta)> onMove;
  const TaskPtr& task() const { return task_; }
  // The offered height (setOfferedHeight) is unbounded in the cards layout and the board.
  bool compact() const { return compact_; }
  bool dueShown() const { return dueShown_; }
  int padding() const { return compact_ ? 8 : 10; }
  int titleLines() const { return title_.get_lines(); }

  // The card's height when nothing bounds it, at `width`.
  static double naturalHeight(Gtk::Widget& measure, const TaskItem& task, double width);

  Gtk::CheckButton& check() { return check_; }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Widget& dragHandle() { return frame_.handle(); }
  SubtaskLines& subtaskLines() { return subtasks_; }
  TaskDueLine& dueLine() { return due_; }
  // A board card: what its 500 ms hold starts, at a point of the card (public so that tests and
  // the gesture share the path), and the picture the pointer carries then.
  static constexpr int kBoardHoldMs = 500;
  void startBoardDrag(double x, double y, GdkEvent* trigger = nullptr);
  Cairo::RefPtr<Cairo::ImageSurface> dragPicture();

 private:
  void applyMode() override;
  std::optional<bool> onKey(const GdkEventKey& key);

  TaskActions& actions_;
  const CatalogHolder& catalog_;
  Kind kind_;
  TaskPtr task_;
  bool compact_ = false;
  bool dueShown_ = true;
  ModuleCardFrame frame_;
  Gtk::Box titleLine_{Gtk::ORIENTATION_HORIZONTAL, 6};
  CompletionCheck check_;
  Gtk::Label title_;
  TaskDueLine due_;
  Gtk::Separator divider_;
  SubtaskLines subtasks_{22, 12, true};
  Gtk::GestureLongPress* hold_ = nullptr;
  double holdX_ = 0;
  double holdY_ = 0;
};

}  // namespace quorvel::ui
