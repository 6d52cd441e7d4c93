#include "app/ui/views/tasks/tasks_view.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/providers/sync_provider.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr const char* kCompletedHeaderKey = "__completed__";
constexpr double kCompletedHeaderHeight = 40;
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

void TaskListGrid::place(double width) {
  placements_.clear();
  double y = 0;
  for (std::size_t i = 0; i < itemCount(); ++i) {
    const double h = height_(i);
    placements_.push_back({i, {0, y, width, h}});
    y += h;
  }
  contentHeight_ = y;
}

void ScaleBin::setScale(double scale) {
  scale_ = scale;
  queue_draw();
}

void ScaleBin::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible())
    child->size_allocate(allocation);
}

bool ScaleBin::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::Widget* child = get_child();
  if (!child || scale_ <= 0) return false;
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  cr->save();
  cr->translate(cx, cy);
  cr->scale(scale_, scale_);
  cr->translate(-cx, -cy);
  propagate_draw(*child, cr);
  cr->restore();
  return false;
}

void ScaleBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_width(minimum, natural);
}

void ScaleBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible())
    child->get_preferred_height(minimum, natural);
}

TasksView::TasksView(TasksViewContext context)
    : context_(std::move(context)),
      actions_(context_, *this),
      addButton_([this] { addTask(); },
                 [this] {
                   if (context_.quickCapture)
                     context_.quickCapture();
                   else
                     addTask();
                 },
                 &kTasksAddButtonTheme) {
  get_style_context()->add_class("tasks-view");
  allTasks_.set_halign(Gtk::ALIGN_CENTER);
  allTasks_.set_valign(Gtk::ALIGN_CENTER);
  bindText(allTasks_, context_.catalog, &AppLocalizations::allTasks);
  pages_.add(allTasks_, "allTasks");

  header_.set_xalign(0);
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  header_.set_margin_top(64);
  header_.set_margin_bottom(6);
  bindText(header_, context_.catalog, &AppLocalizations::taskAssignedToMe);
  column_.pack_start(header_, false, false);
  column_.pack_start(body_, true, true);
  pages_.add(column_, "column");
  add(pages_);

  addHolder_.set_halign(Gtk::ALIGN_END);
  addHolder_.set_valign(Gtk::ALIGN_END);
  addHolder_.set_margin_end(16);
  addHolder_.set_margin_bottom(static_cast<int>(moduleAddButtonBottom(*this)));
  addHolder_.add(addButton_);
  addHolder_.setScale(0);
  addHolder_.set_no_show_all(true);
  add_overlay(addHolder_);
  set_overlay_pass_through(addHolder_, true);
  addButton_.set_can_focus(false);
  header_.set_no_show_all(true);
  relabel(addButton_, context_.catalog, [this](const AppLocalizations& l10n) {
    addButton_.set_tooltip_text(l10n.taskNew());
    setAccessible(addButton_, ATK_ROLE_PUSH_BUTTON, l10n.taskNew());
  });
  UiTheme::instance().signalChanged().connect(sigc::mem_fun(*this, &TasksView::styleHeader));
  styleHeader();

  context_.tasks.addListener(sigc::mem_fun(*this, &TasksView::refresh));
  lastSignal_ = context_.tasks.subtaskExpansionSignal();
  show_all();
  refresh();
}

TasksView::~TasksView() = default;

void TasksView::styleHeader() {
  Pango::AttrList attributes;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  attributes.insert(weight);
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
  active_ = tasks.activeTasks();
  completed_ = tasks.showCompleted() ? tasks.completedTasks() : std::vector<TaskPtr>{};
  const bool listSelected = tasks.selectedListId().has_value();
  const bool project = tasks.projectViewActive();
  const bool due = tasks.dueDateFilter().has_value();
  const bool tagged = !tasks.tagFilter().empty();
  const bool allScope = !listSelected && !project && !due && !tagged;
  const bool plainList = listSelected && !project && !due && !tagged;
  const bool hasRows = !active_.empty() || !completed_.empty();
  const bool assigned = tasks.assignedToMeOnly();
  topInset_ = assigned ? 8 : 64;

  items_ = active_;
  items_.insert(items_.end(), completed_.begin(), completed_.end());

  if (!(allScope || due || tagged || !tasks.lists().empty())) {
    pages_.set_visible_child("allTasks");
    showAddButton(false);
    contentKey_ = "allTasks";
    return;
  }
  pages_.set_visible_child("column");
  header_.set_visible(assigned);

  std::string key;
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
  if (emptyLabel_) {
    const AppLocalizations& l10n = context_.catalog.l10n();
    emptyLabel_->set_text(assigned ? l10n.taskAssignedToMeEmpty() : l10n.dueFilterEmpty());
  }
  fillContent();
  // The add button belongs to a plain list only.
  showAddButton(plainList);
}

void TasksView::showAddButton(bool shown) {
  if (shown == addShown_) return;
  addShown_ = shown;
  // Scaled away it takes no input at once; it leaves the tree once it has shrunk.
  set_overlay_pass_through(addHolder_, !shown);
  addButton_.set_can_focus(shown);
  if (shown) {
    addHolder_.show();
    addButton_.show();
  }
  addScale_.animateTo(
      addHolder_, shown ? 1.0 : 0.0, [this](double scale) { addHolder_.setScale(scale); },
      [this] {
        if (!addShown_) addHolder_.hide();
      });
}

void TasksView::setContent(const std::string& key, bool hasRows) {
  if (key == contentKey_ && content_) return;
  contentKey_ = key;
  if (pull_) body_.remove(*pull_);
  pull_.reset();
  emptyLabel_ = nullptr;
  content_ = buildContent(key);
  contentScrolls_ = hasRows;
  PullToSearchParams params;
  params.primaryIcon = "search";
  params.allowSync = true;
  params.onPrimary = context_.showSearch;
  if (SyncProvider* sync = context_.sync) {
    params.syncStep = [sync] {
      if (!sync->canSyncByHand()) return layout::PullSyncStep::unavailable;
      return sync->isSyncing() || sync->isManualSyncCoolingDown() ? layout::PullSyncStep::busy
                                                                  : layout::PullSyncStep::ready;
    };
    params.syncRunning = [sync] { return sync->isSyncing(); };
    params.onSync = [sync] { spawn(sync->requestManualSync(), "tasks page pull to sync"); };
  }
  pull_ = std::make_unique<PullToSearchWrapper>(*content_, hasRows, params, context_.catalog);
  body_.pack_start(*pull_, true, true);
  pull_->show_all();
}

std::unique_ptr<Gtk::Widget> TasksView::buildContent(const std::string& key) {
  if (key == "plusHint") {
    auto hint = std::make_unique<ListEmptyHint>(context_.catalog.l10n().listEmptyUsePlusHint());
    relabel(*hint, context_.catalog, [hint = hint.get()](const AppLocalizations& l10n) {
      hint->setMessage(l10n.listEmptyUsePlusHint());
    });
    return hint;
  }
  if (key == "emptyText" || key == "nothing") {
    auto label = std::make_unique<Gtk::Label>();
    label->set_halign(Gtk::ALIGN_CENTER);
    label->set_valign(Gtk::ALIGN_CENTER);
    label->set_justify(Gtk::JUSTIFY_CENTER);
    label->set_line_wrap(true);
    if (key == "emptyText") emptyLabel_ = label.get();
    return label;
  }
  if (key == "board") return std::make_unique<TaskBoard>(actions_, context_.catalog);
  const double bottom = moduleListBottomPadding(*this);
  if (key == "list") {
    TaskRow::Hooks hooks{
        actions_, context_.catalog, [this](const std::string& id) { toggleExpanded(id); },
        [this](const std::string& dragged, const std::string& target) { dropRow(dragged, target); },
        [this](const std::string& id, int delta) { moveTask(id, delta); }};
    auto grid = std::make_unique<TaskListGrid>(
        [this](std::size_t index) -> double {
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
            slot.showRow(task, -1, expanded_.contains(kDonePrefix + task->id));
          }
        });
    grid->setPadding({0, topInset_ - 2, 0, bottom});
    grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
    return grid;
  }
  auto create = [this, key](std::size_t) -> Gtk::Widget* {
    auto* card = Gtk::make_managed<TaskCard>(actions_, context_.catalog, TaskCard::Kind::tile);
    if (key == "cards") card->setOfferedHeight(std::nullopt);
    card->onMove = [this](const std::string& id, int delta) { moveTask(id, delta); };
    makeCardDropTarget(*card, [this, card](const std::string& id) {
      if (!card->task() || id == card->task()->id) return false;
      dropCard(id, card->task()->id);
      return true;
    });
    return card;
  };
  auto update = [this](Gtk::Widget& widget, std::size_t index) {
    if (index < items_.size()) static_cast<TaskCard&>(widget).bind(items_[index]);
  };
  std::unique_ptr<VirtualTileGrid> grid;
  if (key == "tiles") {
    layout::MosaicSettings settings{8, 104, 112, 340, 340};
    grid = std::make_unique<MosaicGrid>(
        [this](std::size_t index) {
          return index < items_.size() ? taskContentScore(*items_[index]) : 0.0;
        },
        settings, create, update);
  } else if (key == "cards") {
    grid = std::make_unique<ColumnMasonry>(
        [this](std::size_t index, double width) {
          return index < items_.size() ? TaskCard::naturalHeight(*this, *items_[index], width)
                                       : 0.0;
        },
        create, update, 8, 260);
  } else {
    grid = std::make_unique<UniformTileGrid>(210, create, update, 260, 8);
  }
  grid->setPadding({12, topInset_, 12, bottom});
  grid->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  return grid;
}

void TasksView::fillContent() {
  const double bottom = moduleListBottomPadding(*this);
  if (contentKey_ == "board") {
    static_cast<TaskBoard&>(*content_).setTasks(items_, topInset_, bottom);
    return;
  }
  auto* grid = dynamic_cast<VirtualTileGrid*>(content_.get());
  if (!grid) return;
  std::vector<std::string> keys;
  keys.reserve(items_.size() + 1);
  if (contentKey_ == "list") {
    for (const auto& task : active_) keys.push_back(task->id);
    if (!completed_.empty()) {
      keys.push_back(kCompletedHeaderKey);
      for (const auto& task : completed_) keys.push_back(kDonePrefix + task->id);
    }
    grid->setPadding({0, topInset_ - 2, 0, bottom});
    listKeys_ = keys;
  } else {
    for (const auto& task : items_) keys.push_back(task->id);
    grid->setPadding({12, topInset_, 12, bottom});
  }
  applyExpansionSignal();
  grid->setKeys(std::move(keys));
}

void TasksView::applyExpansionSignal() {
  const int64_t signal = context_.tasks.subtaskExpansionSignal();
  if (signal == lastSignal_) return;
  lastSignal_ = signal;
  auto* grid = dynamic_cast<TaskListGrid*>(content_.get());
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

TaskRow* TasksView::rowFor(const std::string& taskId) {
  auto* grid = dynamic_cast<TaskListGrid*>(content_.get());
  if (!grid) return nullptr;
  Gtk::Widget* widget = grid->widgetFor(taskId);
  if (!widget) widget = grid->widgetFor(kDonePrefix + taskId);
  auto* slot = dynamic_cast<TaskListSlot*>(widget);
  return slot ? slot->row() : nullptr;
}

TaskCard* TasksView::cardFor(const std::string& taskId) {
  if (auto* board = dynamic_cast<TaskBoard*>(content_.get())) {
    for (TaskStatus status : {TaskStatus::todo, TaskStatus::doing, TaskStatus::done}) {
      if (auto* card = dynamic_cast<TaskCard*>(board->column(status).cards().widgetFor(taskId)))
        return card;
    }
    return nullptr;
  }
  auto* grid = dynamic_cast<VirtualTileGrid*>(content_.get());
  return grid ? dynamic_cast<TaskCard*>(grid->widgetFor(taskId)) : nullptr;
}

void TasksView::toggleExpanded(const std::string& taskId) {
  // The key of a completed row differs from the open row's.
  std::string key = taskId;
  for (const auto& task : completed_) {
    if (task->id == taskId) key = kDonePrefix + taskId;
  }
  if (!expanded_.erase(key)) expanded_.insert(key);
  if (auto* grid = dynamic_cast<TaskListGrid*>(content_.get())) grid->setKeys(listKeys_);
}

void TasksView::dropRow(const std::string& draggedId, const std::string& targetId) {
  auto indexOf = [this](const std::string& id) -> std::optional<size_t> {
    for (size_t i = 0; i < active_.size(); ++i) {
      if (active_[i]->id == id) return i;
    }
    return std::nullopt;
  };
  const auto from = indexOf(draggedId);
  const auto target = indexOf(targetId);
  if (!from || !target || *from == *target) return;
  // The gap counts places before the dragged row is taken out: moving down lands after the
  // target row.
  const size_t to = *from < *target ? *target + 1 : *target;
  context_.tasks.reorderTasks(*from, to);
}

void TasksView::dropCard(const std::string& draggedId, const std::string& targetId) {
  if (draggedId == targetId) return;
  std::vector<TaskPtr> sequence = active_;
  sequence.insert(sequence.end(), completed_.begin(), completed_.end());
  auto find = [&sequence](const std::string& id) {
    return std::find_if(sequence.begin(), sequence.end(),
                        [&id](const TaskPtr& task) { return task->id == id; });
  };
  auto dragged = find(draggedId);
  if (dragged == sequence.end() || find(targetId) == sequence.end()) return;
  const auto targetIndex = static_cast<size_t>(find(targetId) - sequence.begin());
  TaskPtr moving = *dragged;
  sequence.erase(dragged);
  sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(targetIndex), moving);
  context_.tasks.reorderTasksInOrder(sequence);
}

void TasksView::moveTask(const std::string& movedId, int delta) {
  // A copy: the id may live in a record that the reorder below replaces.
  const std::string taskId = movedId;
  const bool list = contentKey_ == "list";
  const std::vector<TaskPtr>& order = list ? active_ : items_;
  const auto at = std::find_if(order.begin(), order.end(),
                               [&taskId](const TaskPtr& task) { return task->id == taskId; });
  if (at == order.end()) return;
  const auto next = (at - order.begin()) + delta;
  if (delta == 0 || next < 0 || next >= static_cast<std::ptrdiff_t>(order.size())) return;
  const std::string targetId = order[static_cast<std::size_t>(next)]->id;
  if (list)
    dropRow(taskId, targetId);
  else
    dropCard(taskId, targetId);

  // The moved item's widget stays its own (widgets are kept by key); bring it into view.
  auto* grid = dynamic_cast<VirtualTileGrid*>(content_.get());
  Gtk::Widget* widget = grid ? grid->widgetFor(taskId) : nullptr;
  auto* canvas = widget ? dynamic_cast<Gtk::Layout*>(widget->get_parent()) : nullptr;
  if (!canvas) return;
  int width = 0, height = 0;
  widget->get_size_request(width, height);
  const double top = canvas->child_property_y(*widget);
  auto adjustment = grid->get_vadjustment();
  const double page = adjustment->get_page_size();
  if (top < adjustment->get_value())
    adjustment->set_value(top);
  else if (page > 0 && top + height > adjustment->get_value() + page)
    adjustment->set_value(top + height - page);
  if (auto* slot = dynamic_cast<TaskListSlot*>(widget); slot && slot->row())
    slot->row()->header().grab_focus();
  else if (!list)
    widget->grab_focus();
}

void TasksView::addTask() {
  TasksProvider& tasks = context_.tasks;
  std::optional<std::string> listId = tasks.selectedListId();
  if (!listId && !tasks.lists().empty()) listId = tasks.lists().front()->id;
  if (listId && context_.newTask) context_.newTask(*listId);
}

}  // namespace quorvel::ui
