/*
 * Splits one task list by status and shows each part as a column of cards. TaskBoard hands every
 * column its share; the column then updates its count, gives the card grid the task ids as keys,
 * and switches between the grid and the empty hint. The grid calls back by index for heights, new
 * cards and binding, and those callbacks read tasks_, so the list and the keys must stay in the
 * same order. A drop runs the other way: it only asks actions_ for a new status, and the columns
 * change with the next setTasks.
 */
#include "app/ui/views/tasks/task_board.h"

#include <algorithm>

#include "app/common/color/color_utils.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

CatalogText columnTitle(TaskStatus status) {
  switch (status) {
    case TaskStatus::doing:
      return &AppLocalizations::taskBoardDoing;
    case TaskStatus::done:
      return &AppLocalizations::taskBoardDone;
    case TaskStatus::todo:
      break;
  }
  return &AppLocalizations::taskBoardTodo;
}

}  // namespace

BoardColumn::BoardColumn(TaskActions& actions, const CatalogHolder& catalog, TaskStatus status)
    : actions_(actions),
      catalog_(catalog),
      status_(status),
      cards_(
          [this](std::size_t index, double width) {
            // Measures with the column itself as the widget, so a height can be had for a task
            // that has no card. An index past the end counts as 0 high.
            return index < tasks_.size() ? TaskCard::naturalHeight(*this, *tasks_[index], width)
                                         : 0.0;
          },
          [this](std::size_t) -> Gtk::Widget* {
            // With no offered height the card keeps its full form, which is the form naturalHeight
            // measures.
            auto* card = Gtk::make_managed<TaskCard>(actions_, catalog_, TaskCard::Kind::board);
            card->setOfferedHeight(std::nullopt);
            return card;
          },
          [this](Gtk::Widget& widget, std::size_t index) {
            // The cast holds because the factory above makes nothing but TaskCards.
            if (index < tasks_.size()) static_cast<TaskCard&>(widget).bind(tasks_[index]);
          },
          8) {
  set_visible_window(false);
  set_app_paintable(true);
  set_size_request(kWidth, -1);
  get_style_context()->add_class("task-board-column");
  // 6 is the gap on_draw leaves outside the panel, 8 the padding inside it: at 300 px wide, 272 px
  // remain for the content.
  column_.set_margin_start(6 + 8);
  column_.set_margin_end(6 + 8);
  column_.set_margin_top(8);
  column_.set_margin_bottom(8);
  title_.set_xalign(0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  {
    Pango::AttrList attributes;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
    attributes.insert(weight);
    title_.set_attributes(attributes);
  }
  count_.get_style_context()->add_class("dim-label");
  header_.set_margin_start(4);
  header_.set_margin_end(4);
  header_.set_margin_top(2);
  header_.set_margin_bottom(8);
  header_.pack_start(title_, true, true);
  header_.pack_start(count_, false, false);
  column_.pack_start(header_, false, false);
  cards_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  body_.add(cards_, "cards");
  empty_.set_margin_top(28);
  empty_.set_margin_bottom(28);
  empty_.set_valign(Gtk::ALIGN_START);
  empty_.get_style_context()->add_class("dim-label");
  body_.add(empty_, "empty");
  column_.pack_start(body_, true, true);
  add(column_);
  bindText(title_, catalog_, columnTitle(status_));
  bindText(empty_, catalog_, &AppLocalizations::taskBoardEmptyColumn);
  relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    setAccessible(*this, ATK_ROLE_PANEL, (l10n.*columnTitle(status_))());
  });
  makeCardDropTarget(
      *this, [this](const std::string& id) { return drop(id); },
      [this](const std::string& id) { return takes(id); });
  // The outline depends on a style class that on_draw reads, so a drag over the column asks for a
  // redraw. Returning false lets the other handlers still answer the drag; true would end the
  // emission here.
  signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, int, int, guint) {
        queue_draw();
        return false;
      },
      false);
  signal_drag_leave().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, guint) { queue_draw(); });
  show_all();
}

void BoardColumn::setTasks(std::vector<TaskPtr> tasks) {
  // Stored before setKeys, since the grid's callbacks look tasks up here. Entries must not be
  // null: their ids are read below.
  tasks_ = std::move(tasks);
  count_.set_text(std::to_string(tasks_.size()));
  std::vector<std::string> keys;
  keys.reserve(tasks_.size());
  for (const auto& task : tasks_) keys.push_back(task->id);
  cards_.setKeys(std::move(keys));
  body_.set_visible_child(tasks_.empty() ? "empty" : "cards");
}

// Compares ids, not pointers, so a newer object for the same task still counts as being in this
// column.
bool BoardColumn::takes(const std::string& taskId) const {
  return std::none_of(tasks_.begin(), tasks_.end(),
                      [&](const TaskPtr& task) { return task->id == taskId; });
}

bool BoardColumn::drop(const std::string& taskId) {
  if (!takes(taskId)) return false;
  actions_.setStatus(taskId, status_);
  return true;
}

bool BoardColumn::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto& scheme = UiTheme::instance().theme().colorScheme;
  const bool hovered = get_style_context()->has_class("app-drop-target");
  // Half the line width in either state, which keeps the whole stroke inside the panel's bounds.
  // Hovered at 300 px: the path starts at 6.75 and is 286.5 wide, so the stroke's outer edge ends
  // at 294, 6 px from the side.
  const double inset = hovered ? 0.75 : 0.5;
  cr->save();
  cr->translate(6 + inset, inset);
  const double w = get_allocated_width() - 12 - 2 * inset;
  const double h = get_allocated_height() - 2 * inset;
  roundedRectPath(cr, w, h, 10, 10);
  setSourceArgb(cr, scheme.surfaceContainerLow);
  cr->fill_preserve();
  if (hovered) {
    setSourceArgb(cr, scheme.primary);
    cr->set_line_width(1.5);
  } else {
    setSourceArgb(cr, color::withAlpha(scheme.outlineVariant, 0.4));
    cr->set_line_width(1);
  }
  cr->stroke();
  cr->restore();
  // Drawn last, so that the header and cards lie on top of the panel.
  Gtk::EventBox::on_draw(cr);
  return false;
}

TaskBoard::TaskBoard(TaskActions& actions, const CatalogHolder& catalog) {
  get_style_context()->add_class("task-board");
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  row_.set_margin_start(12);
  row_.set_margin_end(12);
  for (TaskStatus status : {TaskStatus::todo, TaskStatus::doing, TaskStatus::done}) {
    // The status value is the array index here, in column() and in setTasks, so the three values
    // must be 0 to 2. The loop's order is the order on screen.
    auto& column = columns_[static_cast<size_t>(status)];
    column = std::make_unique<BoardColumn>(actions, catalog, status);
    row_.pack_start(*column, false, false);
  }
  add(row_);
  show_all();
}

void TaskBoard::setTasks(const std::vector<TaskPtr>& items, double topInset, double bottomPadding) {
  row_.set_margin_top(static_cast<int>(topInset));
  row_.set_margin_bottom(static_cast<int>(bottomPadding));
  std::array<std::vector<TaskPtr>, 3> byStatus;
  // Tasks keep their incoming order within a status. Columns left without tasks are updated too,
  // which brings up their empty hint.
  for (const auto& task : items) byStatus[static_cast<size_t>(task->status)].push_back(task);
  for (size_t i = 0; i < 3; ++i) columns_[i]->setTasks(std::move(byStatus[i]));
}

}  // namespace quorvel::ui
