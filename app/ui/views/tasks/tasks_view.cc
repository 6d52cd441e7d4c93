/*
 * Shows the holder's tasks as a list with a completed section, as card grids or as a board, and
 * refreshes when the holder notifies it. `refresh` splits the tasks, chooses the content by a
 * string key and lets `fillContent` pass on the items or their keys. The grids' callbacks look
 * tasks up by index in `active_`, `completed_` and `items_`, so these vectors and the keys must
 * describe the same order. Drops and keyboard moves change nothing here directly: they go to the
 * holder as a reorder.
 */
#include "app/ui/views/tasks/tasks_view.h"

#include "app/common/state/reorder.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr const char* kCompletedHeaderKey = "__completed__";
constexpr double kCompletedHeaderHeight = 40;
// Keeps open and completed rows apart in the list's keys and in `expanded_`. A task with id "a1"
// is "a1" while open and "done_a1" under the header, so its expanded state does not carry over
// when it is completed.
constexpr const char* kDonePrefix = "done_";

// The tasks set of the coloured style, whatever style is chosen.
const TabTheme kTasksAddButtonTheme = TabThemes::blue;

std::string tasksLayoutKey(TaskViewLayout layout) { return std::string(name(layout)); }

// One place of the list layout: a task row or the "Completed" header. The virtual list hands it
// from item to item as it scrolls.
class TaskListSlot : public Gtk::Box {
 public:
  TaskListSlot(TaskRow::Hooks hooks, const CatalogHolder& catalog)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL), catalog_(catalog), row_(std::move(hooks)) {
    pack_start(row_, true, true);
    show_all();
    // Set after the first `show_all`, so that a later one from a parent cannot bring back a row
    // that was hidden in favour of the header.
    row_.set_no_show_all(true);
  }
  void showHeader() {
    row_.hide();
    ensureHeader().show();
  }
  void showRow(const TaskPtr& task, int index, bool expanded) {
    if (header_) header_->hide();
    row_.bind(task, index, expanded);
    row_.show();
  }
  // Null while the slot shows the header, since the row still exists then but is hidden and may
  // hold the task it was last bound to.
  TaskRow* row() { return row_.get_visible() ? &row_ : nullptr; }

 private:
  // One slot at most shows the header: it is made when first needed.
  Gtk::Label& ensureHeader() {
    if (header_) return *header_;
    header_ = std::make_unique<Gtk::Label>();
    header_->set_xalign(0);
    header_->set_margin_start(16);
    header_->set_margin_end(16);
    header_->set_margin_top(16);
    header_->set_margin_bottom(4);
    header_->get_style_context()->add_class("dim-label");
    Pango::AttrList attributes;
    auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_MEDIUM);
    attributes.insert(weight);
    header_->set_attributes(attributes);
    bindText(*header_, catalog_, &AppLocalizations::taskCompletedSection);
    pack_start(*header_, false, false);
    reorder_child(*header_, 0);
    header_->set_no_show_all(true);
    return *header_;
  }

  const CatalogHolder& catalog_;
  std::unique_ptr<Gtk::Label> header_;
  TaskRow row_;
};

}  // namespace

// The base takes what it needs from `context` before the move; `actions_` is given the member, not
// the parameter that was moved from.
TasksView::TasksView(TasksViewContext context)
    : ModulePageFrame(context.catalog, {&kTasksAddButtonTheme, &AppLocalizations::taskNew},
                      modulePull(context.sync, context.showSearch, "tasks page pull to sync")),
      context_(std::move(context)),
      actions_(context_, *this) {
  get_style_context()->add_class("tasks-view");
  header_.set_xalign(0);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.set_margin_top(64);
  header_.set_margin_bottom(6);
  bindText(header_, context_.catalog, &AppLocalizations::taskAssignedToMe);
  column_.pack_start(header_, false, false);
  column_.pack_start(body(), true, true);
  stackUnderName(column_, &AppLocalizations::allTasks, "allTasks");
  // Leaves the heading's visibility to `refresh`; otherwise the `show_all` below would show it
  // even without the assigned-to-me filter.
  header_.set_no_show_all(true);
  UiTheme::instance().signalChanged().connect(sigc::mem_fun(*this, &TasksView::styleHeader));
  styleHeader();

  context_.tasks.addListener(sigc::mem_fun(*this, &TasksView::refresh));
  // Taken before the first refresh, so an expand-all or collapse-all given before this page
  // existed is not replayed on it.
  lastSignal_ = context_.tasks.subtaskExpansionSignal();
  show_all();
  refresh();
}

TasksView::~TasksView() = default;

void TasksView::styleHeader() {
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
  // Pango wants 16 bits per channel. Multiplying by 257 repeats the byte, so 33 (0x21) becomes
  // 8481 (0x2121) and 255 becomes 65535, the full range.
  const color::Argb primary = UiTheme::instance().theme().colorScheme.primary;
  auto fg =
      Pango::Attribute::create_attr_foreground(static_cast<guint16>(color::redOf(primary) * 257),
                                               static_cast<guint16>(color::greenOf(primary) * 257),
                                               static_cast<guint16>(color::blueOf(primary) * 257));
  attributes.insert(fg);
  header_.set_attributes(attributes);
}

void TasksView::refresh() {
  TasksProvider& tasks = context_.tasks;
  TasksProvider::SplitTasks split = tasks.splitTasks();
  active_ = std::move(split.active);
  // Completed tasks are dropped here when hidden, which also leaves out the "Completed" header, as
  // its key is added only for a non-empty vector.
  completed_ = tasks.showCompleted() ? std::move(split.completed) : std::vector<TaskPtr>{};
  const bool listSelected = tasks.selectedListId().has_value();
  const bool project = tasks.projectViewActive();
  const bool due = tasks.dueDateFilter().has_value();
  const bool tagged = !tasks.tagFilter().empty();
  const bool allScope = !listSelected && !project && !due && !tagged;
  const bool plainList = listSelected && !project && !due && !tagged;
  const bool hasRows = !active_.empty() || !completed_.empty();
  const bool assigned = tasks.assignedToMeOnly();
  // The heading brings its own top margin of 64, so content below it needs only 8. Without the
  // heading the content itself keeps the 64 clear.
  topInset_ = assigned ? 8 : 64;

  items_ = active_;
  items_.insert(items_.end(), completed_.begin(), completed_.end());

  // True only when the holder has no lists while a list or a project is selected and neither a due
  // filter nor a tag is set. The early return leaves the content and its keys untouched.
  if (!(allScope || due || tagged || !tasks.lists().empty())) {
    showName();
    return;
  }
  showMain();
  header_.set_visible(assigned);

  std::string key;
  // Rows win over the empty states. Without rows, a plain list gets the hint even with the
  // assigned filter on, a due or assigned filter gets a text, and the project, tag and all-tasks
  // scopes stay blank.
  if (hasRows) {
    key = tasksLayoutKey(tasks.viewLayout());
  } else if (plainList) {
    key = "plusHint";
  } else if (due || assigned) {
    key = "emptyText";
  } else {
    key = "nothing";
  }
  setContent(key, hasRows);
  const AppLocalizations& l10n = context_.catalog.l10n();
  setEmptyText(assigned ? l10n.taskAssignedToMeEmpty() : l10n.dueFilterEmpty());
  fillContent();
  // The add button belongs to a plain list only.
  showAddButton(plainList);
}

std::unique_ptr<Gtk::Widget> TasksView::buildContent(const std::string& key) {
  if (key == "plusHint") return plusHint();
  if (key == "emptyText" || key == "nothing") return emptyLabel({}, key == "emptyText");
  if (key == "board") return std::make_unique<TaskBoard>(actions_, context_.catalog);
  if (key == "list") return buildList();
  // Layouts other than the board and the list share this path and differ by `key`, which is copied
  // because the grid calls the function after this method has returned.
  auto create = [this, key](std::size_t) -> Gtk::Widget* {
    auto* card = Gtk::make_managed<TaskCard>(actions_, context_.catalog, TaskCard::Kind::tile);
    if (key == "cards") card->setOfferedHeight(std::nullopt);
    card->onMove = [this](const std::string& id, int delta) { moveTask(id, delta); };
    // The card's task is read at drop time, since a card can be bound to another task after it was
    // made. A drop on itself or on an unbound card is refused.
    makeCardDropTarget(*card, [this, card](const std::string& id) {
      if (!card->task() || id == card->task()->id) return false;
      dropCard(id, card->task()->id);
      return true;
    });
    return card;
  };
  ModuleCardLayouts layouts{
      [this](std::size_t index) {
        // An index past the end counts as 0 instead of reading outside `items_`; the height
        // callback does the same.
        return index < items_.size() ? taskContentScore(*items_[index]) : 0.0;
      },
      {8, 104, 112, 340, 340},
      [this](std::size_t index, double width) {
        return index < items_.size() ? TaskCard::naturalHeight(*this, *items_[index], width) : 0.0;
      },
      210};
  auto grid = makeCardGrid(key, layouts, create, bindItems<TaskCard>(items_));
  grid->setPadding({12, topInset_, 12, moduleListBottomPadding(*this)});
  return grid;
}

std::unique_ptr<Gtk::Widget> TasksView::buildList() {
  TaskRow::Hooks hooks{
      actions_, context_.catalog, [this](const std::string& id) { toggleExpanded(id); },
      [this](const std::string& dragged, const std::string& target) { dropRow(dragged, target); },
      [this](const std::string& id, int delta) { moveTask(id, delta); }};
  // Indexes run through the open tasks, then the header, then the completed tasks. With three open
  // tasks, 0 to 2 are open rows, 3 is the header and 4 is `completed_[4 - 3 - 1]`, the first
  // completed one.
  auto grid = std::make_unique<RowColumnGrid>(
      [this](std::size_t index, double) -> double {
        if (index < active_.size())
          return TaskRow::heightFor(*active_[index], expanded_.contains(active_[index]->id));
        if (index == active_.size()) return kCompletedHeaderHeight;
        const auto& task = completed_[index - active_.size() - 1];
        return TaskRow::heightFor(*task, expanded_.contains(kDonePrefix + task->id));
      },
      [this, hooks](std::size_t) -> Gtk::Widget* {
        return Gtk::make_managed<TaskListSlot>(hooks, context_.catalog);
      },
      [this](Gtk::Widget& widget, std::size_t index) {
        auto& slot = static_cast<TaskListSlot&>(widget);
        if (index < active_.size()) {
          slot.showRow(active_[index], static_cast<int>(index),
                       expanded_.contains(active_[index]->id));
        } else if (index == active_.size()) {
          slot.showHeader();
        } else if (index - active_.size() - 1 < completed_.size()) {
          const auto& task = completed_[index - active_.size() - 1];
          // Index -1 leaves completed rows without a drag handle, in line with `dropRow`, which
          // reorders open tasks only.
          slot.showRow(task, -1, expanded_.contains(kDonePrefix + task->id));
        }
      });
  grid->setPadding({0, topInset_ - 2, 0, moduleListBottomPadding(*this)});
  grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  return grid;
}

void TasksView::fillContent() {
  const double bottom = moduleListBottomPadding(*this);
  if (contentKey() == "board") {
    static_cast<TaskBoard&>(*content()).setTasks(items_, topInset_, bottom);
    return;
  }
  auto* grid = this->grid();
  // Neither this return nor the board's reads the expansion signal, so a change made meanwhile is
  // applied at the next fill that has a grid.
  if (!grid) return;
  std::vector<std::string> keys;
  if (contentKey() == "list") {
    keys = itemKeys(active_);
    if (!completed_.empty()) {
      keys.push_back(kCompletedHeaderKey);
      for (const auto& task : completed_) keys.push_back(kDonePrefix + task->id);
    }
    grid->setPadding({0, topInset_ - 2, 0, bottom});
  } else {
    keys = itemKeys(items_);
    grid->setPadding({12, topInset_, 12, bottom});
  }
  // Goes before `setKeys`: the on-screen test asks for the rows of the last fill, and the row
  // heights for the new keys depend on `expanded_`.
  applyExpansionSignal();
  grid->setKeys(std::move(keys));
}

// Any change of the number counts as a new command, and its sign tells which: above zero expands,
// otherwise everything collapses. The set is replaced, not added to, so rows opened by hand but
// out of view close as well. In a card grid there is no row list to ask, and the set just empties.
void TasksView::applyExpansionSignal() {
  const int64_t signal = context_.tasks.subtaskExpansionSignal();
  if (signal == lastSignal_) return;
  lastSignal_ = signal;
  auto* grid = dynamic_cast<RowColumnGrid*>(content());
  // Rows on screen follow expand-all and collapse-all; rows that come into view later start
  // collapsed.
  std::set<std::string> next;
  if (grid && signal > 0) {
    for (const auto& task : active_) {
      if (grid->widgetFor(task->id) && !liveSubtasks(*task).empty()) next.insert(task->id);
    }
    for (const auto& task : completed_) {
      const std::string key = kDonePrefix + task->id;
      if (grid->widgetFor(key) && !liveSubtasks(*task).empty()) next.insert(key);
    }
  }
  expanded_ = std::move(next);
}

// Tries the open key first, then the completed one. Null means that the list layout is not shown
// or that the task has no visible row at the moment.
TaskRow* TasksView::rowFor(const std::string& taskId) {
  auto* grid = dynamic_cast<RowColumnGrid*>(content());
  if (!grid) return nullptr;
  Gtk::Widget* widget = grid->widgetFor(taskId);
  if (!widget) widget = grid->widgetFor(kDonePrefix + taskId);
  auto* slot = dynamic_cast<TaskListSlot*>(widget);
  return slot ? slot->row() : nullptr;
}

TaskCard* TasksView::cardFor(const std::string& taskId) {
  if (TaskBoard* shown = board()) {
    // The board has no single grid, so each status column is asked in turn.
    for (TaskStatus status : {TaskStatus::todo, TaskStatus::doing, TaskStatus::done}) {
      if (auto* card = dynamic_cast<TaskCard*>(shown->column(status).cards().widgetFor(taskId)))
        return card;
    }
    return nullptr;
  }
  return itemWidget<TaskCard>(taskId);
}

void TasksView::toggleExpanded(const std::string& taskId) {
  // The key of a completed row differs from the open row's.
  std::string key = taskId;
  for (const auto& task : completed_) {
    if (task->id == taskId) key = kDonePrefix + taskId;
  }
  // `erase` returns 0 when the key was absent, which makes this a toggle. The keys stay the same
  // and only a height changes, so a relayout is enough.
  if (!expanded_.erase(key)) expanded_.insert(key);
  if (auto* grid = dynamic_cast<RowColumnGrid*>(content())) grid->relayout();
}

void TasksView::dropRow(const std::string& draggedId, const std::string& targetId) {
  if (auto move = rowDropMove(active_, itemIdOf, draggedId, targetId))
    context_.tasks.reorderTasks(move->first, move->second);
}

// Cards show open and completed tasks as one sequence, so the order is worked out over both, in
// the order of `items_`, and sent as a whole rather than as a single move.
void TasksView::dropCard(const std::string& draggedId, const std::string& targetId) {
  std::vector<TaskPtr> sequence = active_;
  sequence.insert(sequence.end(), completed_.begin(), completed_.end());
  if (auto order = cardDropOrder(sequence, itemIdOf, draggedId, targetId))
    context_.tasks.reorderTasksInOrder(*order);
}

void TasksView::moveTask(const std::string& movedId, int delta) {
  // A copy: the id may live in a record that the reorder below replaces.
  const std::string taskId = movedId;
  const bool list = contentKey() == "list";
  // In the list only open tasks count as neighbours, so the last open row cannot be moved past the
  // "Completed" header. The other layouts step through all items.
  const auto targetId = neighbourId(list ? active_ : items_, taskId, delta);
  if (!targetId) return;
  if (list)
    dropRow(taskId, *targetId);
  else
    dropCard(taskId, *targetId);

  // The moved item's widget stays its own (widgets are kept by key); bring it into view.
  Gtk::Widget* widget = grid() ? scrollToItem(*grid(), taskId) : nullptr;
  if (!widget) return;
  // A list slot is just a container, so focus goes to the header of the row inside it; in a card
  // grid the widget is the card itself.
  if (auto* slot = dynamic_cast<TaskListSlot*>(widget); slot && slot->row())
    slot->row()->header().grab_focus();
  else if (!list)
    widget->grab_focus();
}

void TasksView::addTask() {
  TasksProvider& tasks = context_.tasks;
  std::optional<std::string> listId = tasks.selectedListId();
  // Outside a list scope the new task goes to the first list. With no list at all, or no `newTask`
  // callback, nothing happens.
  if (!listId && !tasks.lists().empty()) listId = tasks.lists().front()->id;
  if (listId && context_.newTask) context_.newTask(*listId);
}

}  // namespace quorvel::ui
